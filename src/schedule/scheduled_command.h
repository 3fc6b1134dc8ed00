#pragma once
// What the automatic backup runs, written three ways: a systemd user service
// and its timer, or a crontab line where no user manager runs. No secret is
// ever written into them: the service's variables go to an environment file
// that only the user may read, which both read.

#include <string>
#include <utility>
#include <vector>

#include "schedule/schedule.h"

namespace pixhoard {

struct ScheduledCommand {
  std::string program;                 // absolute path of the installed program
  std::vector<std::string> arguments;  // "fetch", "--all", "-o", "/srv/photos", ...
  std::string environment_file;        // absolute; empty when the run needs none
};

using EnvironmentValues = std::vector<std::pair<std::string, std::string>>;

// Every automatic backup, from the command line or the window, also reads
// every file again this often (fetch --verify-every), so that a file gone bad
// on disk is found without anyone asking.
inline constexpr int kScheduledCheckDays = 28;

// Throw ScheduleError for a word that cannot be written safely (a control
// character, and in the environment file a quote).
std::string service_unit_text(const ScheduledCommand& command);
std::string timer_unit_text(const Schedule& schedule);
std::string crontab_line(const Schedule& schedule, const ScheduledCommand& command);
std::string environment_file_text(const EnvironmentValues& values);

}  // namespace pixhoard
