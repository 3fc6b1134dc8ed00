#include "service/v2/keyring_thread.h"

#include "service/v2/keyring_bus.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace pixhoard::v2 {
namespace {

// One request's answer, shared by the caller and the keyring's thread: the
// caller may have given up and gone before the answer comes.
struct Pending {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool overdue = false;  // the caller gave up waiting
  KeyringAnswer answer;
};

class KeyringThread {
 public:
  // Made at the first request and never deleted: the library's queue stays
  // bound to this thread for the rest of the process.
  static KeyringThread& instance() {
    static KeyringThread* const thread = new KeyringThread;
    return *thread;
  }

  KeyringAnswer ask(KeyringRequest request, const QString& service, const QString& key,
                    const QByteArray& data, std::chrono::milliseconds wait) {
    {
      const std::lock_guard lock(mutex_);
      if (overdue_ > 0) {
        return {KeyringOutcome::NoAnswer, {}, "an earlier request is still unanswered"};
      }
    }
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(
        context_, [this, pending, request, service, key, data] { start(pending, request, service, key, data); },
        Qt::QueuedConnection);
    std::unique_lock lock(pending->mutex);
    if (pending->answered.wait_for(lock, wait, [&] { return pending->done; })) return pending->answer;
    pending->overdue = true;
    const std::lock_guard count(mutex_);
    ++overdue_;
    return {KeyringOutcome::NoAnswer, {}, "no answer within the wait"};
  }

 private:
  KeyringThread() {
    thread_.setObjectName(QStringLiteral("keyring"));
    thread_.start();
    context_ = new QObject;
    context_->moveToThread(&thread_);
    QMetaObject::invokeMethod(context_, [] { hold_keyring_bus(); }, Qt::QueuedConnection);
  }

  // On the keyring's thread. The job deletes itself once it has told its end.
  void start(const std::shared_ptr<Pending>& pending, KeyringRequest request,
             const QString& service, const QString& key, const QByteArray& data) {
    QKeychain::Job* job = nullptr;
    if (request == KeyringRequest::Read) {
      job = new QKeychain::ReadPasswordJob(service);
    } else if (request == KeyringRequest::Write) {
      auto* write = new QKeychain::WritePasswordJob(service);
      write->setBinaryData(data);
      job = write;
    } else {
      job = new QKeychain::DeletePasswordJob(service);
    }
    job->setKey(key);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [this, pending](QKeychain::Job* ended) { finish(*pending, *ended); });
    job->start();
  }

  void finish(Pending& pending, QKeychain::Job& job) {
    KeyringAnswer answer;
    if (job.error() == QKeychain::NoError) {
      answer.outcome = KeyringOutcome::Done;
      if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(&job)) answer.data = read->binaryData();
    } else if (job.error() == QKeychain::EntryNotFound) {
      answer.outcome = KeyringOutcome::NotFound;
    } else {
      answer.outcome = KeyringOutcome::Refused;
      answer.detail = job.errorString().toStdString();
    }
    const std::lock_guard lock(pending.mutex);
    pending.answer = std::move(answer);
    pending.done = true;
    if (pending.overdue) {
      const std::lock_guard count(mutex_);
      --overdue_;
    }
    pending.answered.notify_all();
  }

  QThread thread_;
  QObject* context_ = nullptr;
  std::mutex mutex_;
  int overdue_ = 0;  // requests whose callers gave up and that have not ended yet
};

}  // namespace

KeyringAnswer ask_keyring(KeyringRequest request, const QString& service, const QString& key,
                          const QByteArray& data, std::chrono::milliseconds wait) {
  if (QCoreApplication::instance() == nullptr) {
    return {KeyringOutcome::NoAnswer, {}, "no application object to run the keyring's calls"};
  }
  return KeyringThread::instance().ask(request, service, key, data, wait);
}

}  // namespace pixhoard::v2
