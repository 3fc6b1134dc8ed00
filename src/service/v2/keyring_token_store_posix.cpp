/*
 * Implements the keyring store's probe and its raw entry calls with QtKeychain jobs, run to
 * completion on the caller's own thread. run starts a job and spins a local event loop until the
 * job reports finished; each caller then reads the job's error. A missing entry gives nullopt on
 * read and no error on delete.
 */
#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>

#include "service/v2/keyring_token_store.h"

namespace pixhoard::v2 {
namespace {

constexpr const char* kProbeKey = "keyring-probe";

// Starts the job and waits for its answer.
void run(QKeychain::Job& job) {
  if (QCoreApplication::instance() == nullptr) {
    throw TokenStoreError("The keyring needs the application's event loop.");
  }
  // The job lives on the caller's stack and is read after it finishes, so it must not delete
  // itself.
  job.setAutoDelete(false);
  QEventLoop loop;
  // Connected before start, so that the job's finish ends this loop.
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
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
  // EntryNotFound counts as an answer, since the probe key normally has no entry.
  const bool answered = job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
  if (!answered && why) *why = reason(job);
  return answered;
}

std::optional<std::string> KeyringTokenStore::read_entry(const std::string& key) {
  QKeychain::ReadPasswordJob job(QString::fromStdString(service_));
  job.setKey(QString::fromStdString(key));
  run(job);
  if (job.error() == QKeychain::EntryNotFound) return std::nullopt;
  if (job.error() != QKeychain::NoError) {
    throw TokenStoreError("Cannot read the sign-in from the keyring: " + reason(job));
  }
  return job.binaryData().toStdString();
}

void KeyringTokenStore::write_entry(const std::string& key, const std::string& data) {
  QKeychain::WritePasswordJob job(QString::fromStdString(service_));
  job.setKey(QString::fromStdString(key));
  job.setBinaryData(QByteArray::fromStdString(data));
  run(job);
  if (job.error() != QKeychain::NoError) {
    throw TokenStoreError("Cannot store the sign-in in the keyring: " + reason(job));
  }
}

void KeyringTokenStore::delete_entry(const std::string& key) {
  QKeychain::DeletePasswordJob job(QString::fromStdString(service_));
  job.setKey(QString::fromStdString(key));
  run(job);
  if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
    throw TokenStoreError("Cannot delete the sign-in from the keyring: " + reason(job));
  }
}

}  // namespace pixhoard::v2
