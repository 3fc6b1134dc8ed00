#include "schedule/scheduled_command.h"

namespace pixhoard {
namespace {

void refuse_control(const std::string& word) {
  for (const char c : word) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      throw ScheduleError("\"" + word + "\" holds a control character and cannot be scheduled");
    }
  }
}

// One argument of ExecStart=, quoted as systemd reads it: "%" and "$" would
// otherwise be expanded.
std::string systemd_word(const std::string& word) {
  refuse_control(word);
  std::string quoted = "\"";
  for (const char c : word) {
    if (c == '\\' || c == '"') quoted += '\\';
    if (c == '%') quoted += '%';
    if (c == '$') quoted += '$';
    quoted += c;
  }
  return quoted + "\"";
}

// A path as EnvironmentFile= reads it: unquoted, with its specifiers escaped.
std::string systemd_path(const std::string& path) {
  refuse_control(path);
  std::string escaped;
  for (const char c : path) {
    if (c == '%') escaped += '%';
    escaped += c;
  }
  return escaped;
}

// One word for /bin/sh, in single quotes; cron would take a bare "%" for a
// line break.
std::string cron_word(const std::string& word) {
  refuse_control(word);
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else if (c == '%') {
      quoted += "\\%";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string service_unit_text(const ScheduledCommand& command) {
  std::string exec = systemd_word(command.program);
  for (const std::string& argument : command.arguments) exec += " " + systemd_word(argument);
  std::string text =
      "# Written by 'pixhoard-cli schedule'; 'pixhoard-cli schedule off' removes it.\n"
      "[Unit]\n"
      "Description=Pixhoard backup of the photo albums\n"
      "Documentation=man:pixhoard-cli(1)\n"
      "\n"
      "[Service]\n"
      "Type=oneshot\n";
  if (!command.environment_file.empty()) {
    text += "EnvironmentFile=" + systemd_path(command.environment_file) + "\n";
  }
  // A backup waits for everything else the computer does.
  text += "ExecStart=" + exec +
          "\n"
          "Nice=19\n"
          "IOSchedulingClass=idle\n";
  return text;
}

std::string timer_unit_text(const Schedule& schedule) {
  return "# Written by 'pixhoard-cli schedule'; 'pixhoard-cli schedule off' removes it.\n"
         "[Unit]\n"
         "Description=Pixhoard backup, " +
         schedule_text(schedule) +
         "\n"
         "\n"
         "[Timer]\n"
         "OnCalendar=" +
         calendar_text(schedule) +
         "\n"
         // A run missed while the computer was off is made up at the next start.
         "Persistent=true\n"
         "\n"
         "[Install]\n"
         "WantedBy=timers.target\n";
}

std::string crontab_line(const Schedule& schedule, const ScheduledCommand& command) {
  std::string line = cron_fields(schedule) + " ";
  if (!command.environment_file.empty()) {
    line += "set -a; . " + cron_word(command.environment_file) + "; set +a; ";
  }
  line += "nice -n 19 ionice -c 3 " + cron_word(command.program);
  for (const std::string& argument : command.arguments) line += " " + cron_word(argument);
  return line;
}

std::string environment_file_text(const EnvironmentValues& values) {
  std::string text = "# The service's settings for Pixhoard's automatic backup.\n";
  for (const auto& [name, value] : values) {
    refuse_control(value);
    if (value.find('\'') != std::string::npos || value.find('\\') != std::string::npos) {
      throw ScheduleError("the value of " + name +
                          " holds a quote or a backslash and cannot be kept for the schedule");
    }
    // Single quotes read alike in systemd's EnvironmentFile= and in sh.
    text += name + "='" + value + "'\n";
  }
  return text;
}

}  // namespace pixhoard
