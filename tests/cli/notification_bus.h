#pragma once
// A private D-Bus session bus (dbus-daemon with its own configuration in a
// temporary folder) and a small notification service on it that records
// every Notify call. The service answers on a thread of its own, so that a
// test may wait for a child process meanwhile. The bus daemon is ended by
// its process when this goes; nothing reaches the user's own session.

#include <QThread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QCoreApplication;
class QProcess;

namespace pixhoard::cli_test {

struct RecordedNotice {
  std::string app_name;
  std::string summary;
  std::string body;
  int urgency = -1;
};

class NotificationRecorder;

class NotificationBus {
 public:
  NotificationBus();
  ~NotificationBus();
  NotificationBus(const NotificationBus&) = delete;
  NotificationBus& operator=(const NotificationBus&) = delete;

  // Empty when the bus runs; else why not (no dbus-daemon on the machine).
  const std::string& problem() const { return problem_; }
  // For the child's DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  std::vector<RecordedNotice> notices() const;

 private:
  std::string dir_;
  std::string address_;
  std::string problem_;
  std::unique_ptr<QProcess> daemon_;
  QThread thread_;
  std::unique_ptr<NotificationRecorder> recorder_;
};

}  // namespace pixhoard::cli_test
