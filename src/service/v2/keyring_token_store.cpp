#include "service/v2/keyring_token_store.h"

namespace pixhoard::v2 {
namespace {

std::string key_for(const std::string& consumer_key) { return "access-token/" + consumer_key; }

}  // namespace

std::optional<AccessToken> KeyringTokenStore::load(const std::string& consumer_key) {
  std::string keyring_problem;
  try {
    if (std::optional<AccessToken> token = load_from_keyring(consumer_key)) return token;
  } catch (const TokenStoreError& e) {
    if (file_path_.empty()) throw;
    keyring_problem = e.what();
  }
  if (file_path_.empty()) return std::nullopt;
  if (std::optional<AccessToken> token = FileTokenStore(file_path_).load(consumer_key)) return token;
  if (!keyring_problem.empty()) {
    throw TokenStoreError(
        "The sign-in cannot be reached: " + keyring_problem + " No sign-in is kept in " +
        file_path_ +
        " either. Unlock the keyring (log in to the desktop) and run again, or run "
        "'pixhoard-cli login' to sign in afresh.");
  }
  return std::nullopt;
}

std::optional<AccessToken> KeyringTokenStore::load_from_keyring(const std::string& consumer_key) {
  const std::optional<std::string> data = read_entry(key_for(consumer_key));
  if (!data) return std::nullopt;
  const std::size_t line = data->find('\n');
  if (line == std::string::npos || line == 0 || line + 1 >= data->size()) {
    throw TokenStoreError("The sign-in in the keyring is incomplete. Please sign in again.");
  }
  return AccessToken{data->substr(0, line), data->substr(line + 1)};
}

void KeyringTokenStore::save(const std::string& consumer_key, const AccessToken& token) {
  if (token.token.empty() || token.secret.empty() ||
      token.token.find('\n') != std::string::npos) {
    throw TokenStoreError("The token to store is not usable.");
  }
  write_entry(key_for(consumer_key), token.token + "\n" + token.secret);
}

void KeyringTokenStore::erase(const std::string& consumer_key) {
  delete_entry(key_for(consumer_key));
  // A sign-in kept in the file as well is forgotten with it.
  if (!file_path_.empty()) FileTokenStore(file_path_).erase(consumer_key);
}

ChosenTokenStore choose_token_store(const std::string& file_path) {
  auto keyring = std::make_unique<KeyringTokenStore>("Pixhoard", file_path);
  std::string why;
  if (keyring->available(&why)) return {std::move(keyring), {}};
  return {std::make_unique<FileTokenStore>(file_path),
          "No keyring service answers (" + why + "), so the sign-in is kept in " + file_path +
              ", which only you may read."};
}

}  // namespace pixhoard::v2
