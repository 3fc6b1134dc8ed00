/*
 * Keeps the access token in the keyring through ask_keyring, with a file store as a fallback when
 * a file path is given. The token and secret are stored together as one entry, "token\nsecret",
 * under "access-token/" plus the consumer key. load reads the keyring before the file, save writes
 * the file only when the keyring did not store the token, and erase clears both. kept_in_ and
 * warning_ record where the last load or save found or put the token, and choose_token_store
 * decides by one probe read.
 */
#include "service/v2/keyring_token_store.h"

#include "service/v2/keyring_thread.h"

namespace pixhoard::v2 {
namespace {

constexpr const char* kProbeKey = "keyring-probe";

QString key_for(const std::string& consumer_key) {
  return QStringLiteral("access-token/") + QString::fromStdString(consumer_key);
}

// The user reads what went wrong and what to do; the library's own words
// (a D-Bus error's name and text) say neither.
std::string trouble(const KeyringAnswer& answer) {
  // Every outcome other than NoAnswer gets the second message; the library's detail is left out of
  // the user's text.
  if (answer.outcome == KeyringOutcome::NoAnswer) {
    return "The keyring did not answer: it may be locked, or no keyring service runs.";
  }
  return "The keyring refused the request: it may be locked.";
}

bool answered(const KeyringAnswer& answer) {
  // NotFound counts as an answer: the probe key is normally absent, and an absent entry still
  // shows that the keyring replied.
  return answer.outcome == KeyringOutcome::Done || answer.outcome == KeyringOutcome::NotFound;
}

}  // namespace

bool KeyringTokenStore::available(std::string* why) {
  const KeyringAnswer answer =
      ask_keyring(KeyringRequest::Read, QString::fromStdString(service_), QLatin1String(kProbeKey));
  if (!answered(answer) && why) *why = answer.detail;
  return answered(answer);
}

std::optional<AccessToken> KeyringTokenStore::load(const std::string& consumer_key) {
  std::string keyring_problem;
  try {
    if (std::optional<AccessToken> token = load_from_keyring(consumer_key)) {
      kept_in_ = kKeyringPlace;
      return token;
    }
  } catch (const TokenStoreError& e) {
    // With no file to try, a keyring failure is passed on at once; otherwise its message is held
    // until the file has been tried.
    if (file_path_.empty()) throw;
    keyring_problem = e.what();
  }
  if (file_path_.empty()) return std::nullopt;
  if (std::optional<AccessToken> token = FileTokenStore(file_path_).load(consumer_key)) {
    kept_in_ = file_path_;
    return token;
  }
  // Only a keyring failure turns an empty file into an error; a plain NotFound in both places ends
  // in nullopt.
  if (!keyring_problem.empty()) {
    throw TokenStoreError(keyring_problem + " Nothing is kept for this key in " + file_path_ +
                          " either. Unlock the keyring (log in to the desktop) and try again, or "
                          "enter it afresh.");
  }
  return std::nullopt;
}

std::optional<AccessToken> KeyringTokenStore::load_from_keyring(const std::string& consumer_key) {
  const KeyringAnswer answer = ask_keyring(KeyringRequest::Read, QString::fromStdString(service_),
                                           key_for(consumer_key));
  if (answer.outcome == KeyringOutcome::NotFound) return std::nullopt;
  if (answer.outcome != KeyringOutcome::Done) throw TokenStoreError(trouble(answer));
  const std::string data = answer.data.toStdString();
  const std::size_t line = data.find('\n');
  // The first newline splits the entry: "abc\nxyz" gives token "abc" and secret "xyz", while
  // "\nxyz", "abc\n" and "abc" are rejected as incomplete.
  if (line == std::string::npos || line == 0 || line + 1 >= data.size()) {
    throw TokenStoreError("What the keyring keeps for this key is incomplete. Please enter it again.");
  }
  return AccessToken{data.substr(0, line), data.substr(line + 1)};
}

void KeyringTokenStore::save(const std::string& consumer_key, const AccessToken& token) {
  // The token may not hold a newline because the first newline is the separator; the secret may,
  // since everything after that newline is kept.
  if (token.token.empty() || token.secret.empty() ||
      token.token.find('\n') != std::string::npos) {
    throw TokenStoreError("The token to store is not usable.");
  }
  const KeyringAnswer answer =
      ask_keyring(KeyringRequest::Write, QString::fromStdString(service_), key_for(consumer_key),
                  QByteArray::fromStdString(token.token + "\n" + token.secret));
  if (answer.outcome == KeyringOutcome::Done) {
    kept_in_ = kKeyringPlace;
    warning_.clear();
    // An older copy in the file would come back in a session without a keyring.
    if (!file_path_.empty()) FileTokenStore(file_path_).erase(consumer_key);
    return;
  }
  // What the user just gave is kept where it can be, and they are told where.
  if (file_path_.empty()) throw TokenStoreError(trouble(answer));
  FileTokenStore(file_path_).save(consumer_key, token);
  kept_in_ = file_path_;
  warning_ = trouble(answer) + " So it is kept in " + file_path_ + ", which only you may read.";
}

void KeyringTokenStore::erase(const std::string& consumer_key) {
  const KeyringAnswer answer = ask_keyring(KeyringRequest::Delete, QString::fromStdString(service_),
                                           key_for(consumer_key));
  // Kept in the file as well, it is forgotten with it.
  if (!file_path_.empty()) FileTokenStore(file_path_).erase(consumer_key);
  // The file copy is erased before this check, so a keyring failure still leaves the file cleared.
  if (!answered(answer)) throw TokenStoreError(trouble(answer));
}

std::string no_keyring_warning(const std::string& what, const std::string& file_path) {
  return "No keyring answers, so " + what + " is kept in " + file_path +
         ", which only you may read.";
}

ChosenTokenStore choose_token_store(const std::string& file_path) {
  auto keyring = std::make_unique<KeyringTokenStore>("Pixhoard", file_path);
  // The keyring store keeps the file path too, so a file written earlier is still found and a
  // refused save still lands there.
  if (keyring->available()) return {std::move(keyring), {}};
  return {std::make_unique<FileTokenStore>(file_path), no_keyring_warning("the sign-in", file_path)};
}

}  // namespace pixhoard::v2
