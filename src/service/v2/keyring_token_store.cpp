#include "service/v2/keyring_token_store.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>

namespace pixhoard::v2 {
namespace {

constexpr const char* kProbeKey = "keyring-probe";

// Starts the job and waits for its answer.
void run(QKeychain::Job& job) {
  if (QCoreApplication::instance() == nullptr) {
    throw TokenStoreError("The keyring needs the application's event loop.");
  }
  job.setAutoDelete(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
}

QString key_for(const std::string& consumer_key) {
  return QStringLiteral("access-token/") + QString::fromStdString(consumer_key);
}

std::string reason(const QKeychain::Job& job) { return job.errorString().toStdString(); }

}  // namespace

bool KeyringTokenStore::available(std::string* why) {
  if (QCoreApplication::instance() == nullptr) {
    if (why) *why = "no event loop";
    return false;
  }
  QKeychain::ReadPasswordJob job(QString::fromStdString(service_));
  job.setKey(QLatin1String(kProbeKey));
  run(job);
  const bool answered = job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
  if (!answered && why) *why = reason(job);
  return answered;
}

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
  QKeychain::ReadPasswordJob job(QString::fromStdString(service_));
  job.setKey(key_for(consumer_key));
  run(job);
  if (job.error() == QKeychain::EntryNotFound) return std::nullopt;
  if (job.error() != QKeychain::NoError) {
    throw TokenStoreError("Cannot read the sign-in from the keyring: " + reason(job));
  }
  const std::string data = job.binaryData().toStdString();
  const std::size_t line = data.find('\n');
  if (line == std::string::npos || line == 0 || line + 1 >= data.size()) {
    throw TokenStoreError("The sign-in in the keyring is incomplete. Please sign in again.");
  }
  return AccessToken{data.substr(0, line), data.substr(line + 1)};
}

void KeyringTokenStore::save(const std::string& consumer_key, const AccessToken& token) {
  if (token.token.empty() || token.secret.empty() ||
      token.token.find('\n') != std::string::npos) {
    throw TokenStoreError("The token to store is not usable.");
  }
  QKeychain::WritePasswordJob job(QString::fromStdString(service_));
  job.setKey(key_for(consumer_key));
  job.setBinaryData(QByteArray::fromStdString(token.token + "\n" + token.secret));
  run(job);
  if (job.error() != QKeychain::NoError) {
    throw TokenStoreError("Cannot store the sign-in in the keyring: " + reason(job));
  }
}

void KeyringTokenStore::erase(const std::string& consumer_key) {
  QKeychain::DeletePasswordJob job(QString::fromStdString(service_));
  job.setKey(key_for(consumer_key));
  run(job);
  if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
    throw TokenStoreError("Cannot delete the sign-in from the keyring: " + reason(job));
  }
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
