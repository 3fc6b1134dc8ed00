#pragma once
// The automatic backup as both front ends see it: whether it is on and when,
// the next run, turning it on or off. Its truth is the timer unit on disk;
// nothing runs until the user turns it on.

#include <QDateTime>
#include <optional>
#include <string>

#include "schedule/schedule.h"
#include "schedule/scheduled_command.h"
#include "schedule/systemctl.h"

namespace pixhoard {

inline constexpr char kBackupService[] = "pixhoard-backup.service";
inline constexpr char kBackupTimer[] = "pixhoard-backup.timer";

// Where the schedule's files live: $XDG_CONFIG_HOME (or ~/.config)
// /systemd/user for the units, /Pixhoard/backup.env for the environment.
struct ScheduleFiles {
  std::string unit_folder;
  std::string environment_file;

  static ScheduleFiles for_user();
  std::string service_path() const { return unit_folder + "/" + kBackupService; }
  std::string timer_path() const { return unit_folder + "/" + kBackupTimer; }
};

class BackupSchedule {
 public:
  BackupSchedule(ScheduleFiles files, const Systemctl& systemctl)
      : files_(std::move(files)), systemctl_(systemctl) {}

  // The schedule the timer holds; nothing when off. Throws ScheduleError for
  // a timer this program did not write.
  std::optional<Schedule> current() const;
  // When the timer fires next after `now`; nothing when off.
  std::optional<QDateTime> next_run(const QDateTime& now) const;

  struct Applied {
    bool user_manager = false;  // the timer is on; else nothing was enabled
    std::string crontab_line;   // for a crontab where no user manager runs
    std::string why_no_manager;
  };
  // Writes the environment file (mode 0600; removed when `environment` is
  // empty), and with a user manager the units, then reloads and enables the
  // timer; without one, writes no unit and gives the crontab line instead.
  // Throws ScheduleError, leaving no half-written file under a unit's name.
  Applied set(const Schedule& schedule, ScheduledCommand command,
              const EnvironmentValues& environment);
  // Disables the timer where a manager runs, and removes the units and the
  // environment file. `user_manager` false: nothing was disabled.
  Applied turn_off();

  const ScheduleFiles& files() const { return files_; }

 private:
  ScheduleFiles files_;
  const Systemctl& systemctl_;
};

}  // namespace pixhoard
