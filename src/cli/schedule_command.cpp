// pixhoard-cli schedule daily HH:MM | weekly DAY HH:MM | off | show: the
// automatic backup, a systemd user timer that runs 'fetch --all' into the
// saved folder with the saved settings, or the crontab line where no user
// manager runs.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cstdio>

#include "cli/archive_output.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/saved_settings.h"
#include "cli/service_link.h"
#include "schedule/backup_schedule.h"

namespace pixhoard::cli {
namespace {

// The service's variables the scheduled run needs, as set now. Never the
// account's password: a scheduled run reads it from its own source.
const char* const kServiceVariables[] = {"PIXHOARD_API",        "PIXHOARD_API_HOST",
                                         "PIXHOARD_API_KEY",    "PIXHOARD_API_SECRET",
                                         "PIXHOARD_HTTPS_PORT", "PIXHOARD_HTTP_PORT",
                                         "PIXHOARD_CA_FILE"};

// Takes only the listed variables that are set and not empty, in the array's order, so the
// scheduled run reaches the same service as this one.
EnvironmentValues service_environment() {
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  EnvironmentValues values;
  for (const char* name : kServiceVariables) {
    const QString value = environment.value(QLatin1String(name));
    if (!value.isEmpty()) values.emplace_back(name, value.toStdString());
  }
  return values;
}

std::string absolute(const std::string& path) {
  // Made absolute against the current directory now, as the scheduled run may start in another
  // one.
  return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

// fetch --all into the chosen folder, with what the run needs to sign in.
ScheduledCommand scheduled_fetch(const CliOptions& options, const ServiceConfig& config) {
  ScheduledCommand command;
  // The scheduled run calls this very program by its full path.
  command.program = QCoreApplication::applicationFilePath().toStdString();
  command.arguments = {"fetch", "--all", "-o", absolute(existing_output_folder(options))};
  // Only the 1.1.1 API puts the user name and a password source into the command; other APIs get
  // neither.
  if (config.api == ApiVersion::Rest1_1_1) {
    // A -u given now wins over the user name the window saved.
    const std::string user = options.user ? *options.user : read_saved_settings().user;
    if (user.empty()) {
      throw usage_error("a schedule on the 1.1.1 API needs the account's user name: give -u USER");
    }
    command.arguments.insert(command.arguments.end(), {"-u", user});
    // A password file wins over a password command when both are given; the file's path is made
    // absolute, the command goes in as typed.
    if (options.password_file) {
      command.arguments.insert(command.arguments.end(),
                               {"--password-file", absolute(*options.password_file)});
    } else if (options.password_command) {
      command.arguments.insert(command.arguments.end(),
                               {"--password-command", *options.password_command});
    } else {
      throw usage_error(
          "a schedule on the 1.1.1 API needs a password source the scheduled run can read: give "
          "--password-file FILE or --password-command CMD (PIXHOARD_PASSWORD and the prompt are "
          "not there when the timer fires, and no password is written into the schedule)");
    }
  }
  // Zero or less leaves the flag out, so the scheduled run keeps its own default.
  if (options.verify_every > 0) {
    command.arguments.insert(command.arguments.end(),
                             {"--verify-every", std::to_string(options.verify_every)});
  }
  if (options.notify_success) command.arguments.push_back("--notify-success");
  return command;
}

std::string local_time_text(const QDateTime& when) {
  // The trailing "t" adds the time zone, so the shown time is not taken for UTC.
  return when.toString(QStringLiteral("yyyy-MM-dd HH:mm t")).toStdString();
}

int show(const BackupSchedule& schedule) {
  const std::optional<Schedule> current = schedule.current();
  // No timer in place means off, and that is still a success.
  if (!current) {
    std::printf("Automatic backup: off\n");
    return kAllDone;
  }
  std::printf("Automatic backup: %s\n", schedule_text(*current).c_str());
  std::printf("Next run: %s\n",
              local_time_text(next_run(*current, QDateTime::currentDateTime())).c_str());
  std::printf("Timer: %s\n", schedule.files().timer_path().c_str());
  return kAllDone;
}

int turn_off(BackupSchedule& schedule) {
  // Without a user manager this program cannot reach a crontab line the user may have added, so it
  // only tells them to remove it.
  const BackupSchedule::Applied applied = schedule.turn_off();
  std::printf("Automatic backup: off\n");
  if (!applied.user_manager) {
    std::printf(
        "No systemd user manager answers (%s): if you put the backup into your crontab, remove "
        "its line with 'crontab -e'.\n",
        applied.why_no_manager.c_str());
  }
  return kAllDone;
}

int turn_on(BackupSchedule& schedule, const Schedule& when, const CliOptions& options) {
  const ServiceConfig config = read_service_config();
  // scheduled_fetch is evaluated before set is called, so its usage errors leave the schedule as
  // it was.
  const BackupSchedule::Applied applied =
      schedule.set(when, scheduled_fetch(options, config), service_environment());
  if (applied.user_manager) {
    std::printf("Automatic backup: %s\n", schedule_text(when).c_str());
    std::printf("Next run: %s\n",
                local_time_text(next_run(when, QDateTime::currentDateTime())).c_str());
    std::printf("Units: %s and %s\n", schedule.files().service_path().c_str(),
                schedule.files().timer_path().c_str());
    std::printf(
        "To run it while you are logged out too: loginctl enable-linger. Each run's output: "
        "journalctl --user -u %s\n",
        kBackupService);
    return kAllDone;
  }
  // Without a user manager no timer exists, yet the run still ends with kAllDone: the printed
  // crontab line is the result.
  std::printf(
      "No systemd user manager answers (%s), so no timer was made. Add this line to your "
      "crontab (crontab -e) for the same schedule:\n\n%s\n",
      applied.why_no_manager.c_str(), applied.crontab_line.c_str());
  return kAllDone;
}

}  // namespace

int run_schedule(const CliOptions& options) {
  QStringList words;
  for (const std::string& word : options.schedule_words) words.push_back(QString::fromStdString(word));
  const Systemctl systemctl;
  BackupSchedule schedule(ScheduleFiles::for_user(), systemctl);
  try {
    // Only a lone "show" or "off" match these; any other words are parsed as a schedule.
    if (words == QStringList{QStringLiteral("show")}) return show(schedule);
    if (words == QStringList{QStringLiteral("off")}) return turn_off(schedule);
    Schedule when;
    // A parse error becomes a usage error naming the other two forms.
    try {
      when = parse_schedule(words);
    } catch (const ScheduleError& e) {
      throw usage_error(std::string(e.what()) + ", or off, or show");
    }
    return turn_on(schedule, when, options);
  } catch (const ScheduleError& e) {
    throw CliError(kSomeFailed, e.what());
  }
}

}  // namespace pixhoard::cli
