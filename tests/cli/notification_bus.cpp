/*
 * Starts a private dbus-daemon from a configuration written into a fresh temporary folder. It
 * reads the address the daemon prints and exports a recorder under the standard notification name
 * on a connection to that bus. The recorder's Notify slot appends each call under a mutex, and
 * notices() copies the list out. The recorder lives on thread_, so QtDBus delivers calls there
 * while the test's thread blocks on a child process. The constructor stops at the first failure
 * and sets problem_; the destructor undoes the steps in reverse order.
 */
#include "notification_bus.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QVariantMap>
#include <filesystem>
#include <fstream>

namespace pixhoard::cli_test {

class NotificationRecorder : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  std::vector<RecordedNotice> notices() const {
    const std::lock_guard lock(mutex_);
    return notices_;
  }

 public slots:
  // Returns the count after the push as the notice ID, so IDs run 1, 2, 3 in call order. The
  // urgency is -1 when the caller sent no urgency hint.
  uint Notify(const QString& app_name, uint /*replaces_id*/, const QString& /*app_icon*/,
              const QString& summary, const QString& body, const QStringList& /*actions*/,
              const QVariantMap& hints, int /*expire_timeout*/) {
    const std::lock_guard lock(mutex_);
    notices_.push_back({app_name.toStdString(), summary.toStdString(), body.toStdString(),
                        hints.contains(QStringLiteral("urgency"))
                            ? hints.value(QStringLiteral("urgency")).toInt()
                            : -1});
    return static_cast<uint>(notices_.size());
  }
  QStringList GetCapabilities() { return {QStringLiteral("body")}; }

 private:
  // Mutable so that the const notices() can lock it.
  mutable std::mutex mutex_;
  std::vector<RecordedNotice> notices_;
};

namespace {

namespace fs = std::filesystem;

// QtDBus wants an application object; the test program has none of its own.
void ensure_application() {
  // These are static because QCoreApplication keeps references to argc and argv for its whole
  // life.
  static int argc = 1;
  static char name[] = "cli_tests";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

}  // namespace

NotificationBus::NotificationBus() {
  ensure_application();
  // mkdtemp rewrites the X's in place, so afterwards pattern holds the created folder's path.
  char pattern[] = "/tmp/pixhoard-bus-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    problem_ = "no temporary folder";
    return;
  }
  dir_ = pattern;
  const std::string config = dir_ + "/session.conf";
  std::ofstream(config)
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n  <type>session</type>\n  <listen>unix:dir="
      << dir_
      << "</listen>\n  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n    <allow send_destination=\"*\"/>\n"
         "    <allow receive_sender=\"*\"/>\n    <allow own=\"*\"/>\n  </policy>\n"
         "</busconfig>\n";
  daemon_ = std::make_unique<QProcess>();
  // --print-address=1 writes the address to stdout, which is read below. --nofork keeps the daemon
  // as this QProcess, so the destructor can end it.
  daemon_->start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + QString::fromStdString(config),
                  QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
  if (!daemon_->waitForStarted(10000)) {
    problem_ = "dbus-daemon cannot be started (package dbus-daemon)";
    daemon_.reset();
    return;
  }
  // Waits for one whole line, up to 30 seconds per wait. It gives up if the daemon exits or a wait
  // times out, which leaves address_ empty.
  while (daemon_->state() == QProcess::Running && !daemon_->canReadLine()) {
    if (!daemon_->waitForReadyRead(30000)) break;
  }
  address_ = daemon_->readLine().trimmed().toStdString();
  if (address_.empty()) {
    problem_ = "dbus-daemon gave no address";
    return;
  }
  recorder_ = std::make_unique<NotificationRecorder>();
  recorder_->moveToThread(&thread_);
  thread_.start();
  // This is a named connection, so the destructor can drop it by the same name.
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address_),
                                                      QStringLiteral("notification-recorder"));
  if (!bus.isConnected() ||
      !bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), recorder_.get(),
                          QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    // The daemon keeps running after this failure; the destructor still ends it.
    problem_ = "the notification service could not be registered: " +
               bus.lastError().message().toStdString();
  }
}

NotificationBus::~NotificationBus() {
  // Disconnects first so no further call reaches the recorder, then stops its thread, and only
  // then deletes the recorder.
  QDBusConnection::disconnectFromBus(QStringLiteral("notification-recorder"));
  thread_.quit();
  thread_.wait();
  recorder_.reset();
  // daemon_ is null when the daemon never started. A daemon that ignores terminate for 5 seconds
  // is killed.
  if (daemon_) {
    daemon_->terminate();
    if (!daemon_->waitForFinished(5000)) {
      daemon_->kill();
      daemon_->waitForFinished();
    }
  }
  std::error_code ignored;
  if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

std::vector<RecordedNotice> NotificationBus::notices() const {
  // recorder_ is null when construction stopped before it was made, so the list is empty.
  return recorder_ ? recorder_->notices() : std::vector<RecordedNotice>{};
}

}  // namespace pixhoard::cli_test

#include "notification_bus.moc"
