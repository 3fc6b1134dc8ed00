#pragma once
// The one way this program speaks to the user's service manager:
// `systemctl --user ...`. PIXHOARD_SYSTEMCTL names another program to run in
// its place, which lets tests answer for a manager without touching the real
// user's units.

#include <QStringList>
#include <string>

namespace pixhoard {

class Systemctl {
 public:
  // PIXHOARD_SYSTEMCTL when set, else "systemctl" from the PATH.
  Systemctl();
  explicit Systemctl(QString program) : program_(std::move(program)) {}

  // Whether a user manager answers; when not, `why` says what systemctl said.
  bool user_manager_runs(std::string* why = nullptr) const;
  // `systemctl --user <arguments>`; throws ScheduleError with its output when
  // it fails.
  void run(const QStringList& arguments) const;

 private:
  struct Outcome {
    bool ok = false;
    std::string output;
  };
  Outcome call(const QStringList& arguments) const;

  QString program_;
};

}  // namespace pixhoard
