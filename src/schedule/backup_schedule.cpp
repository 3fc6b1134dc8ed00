/*
 * Reads and writes the automatic backup's systemd user units and environment file under the XDG
 * config folder. current parses the timer's OnCalendar line back into a Schedule. set builds every
 * text first, writes each file through write_whole, then reloads and enables the timer through
 * Systemctl, or gives a crontab line where no user manager runs; turn_off disables the timer and
 * removes the files.
 */
#include "schedule/backup_schedule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cerrno>
#include <cstring>

namespace pixhoard {
namespace {

// Otherwise $HOME/.config, with Qt's home folder when HOME is unset.
std::string config_home() {
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString xdg = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
  // The base directory rules: a relative value is to be ignored.
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg.toStdString();
  return (environment.value(QStringLiteral("HOME"), QDir::homePath()) +
          QStringLiteral("/.config"))
      .toStdString();
}

void make_folder(const std::string& path) {
  if (!QDir().mkpath(QString::fromStdString(path))) {
    throw ScheduleError("Cannot create the folder \"" + path + "\"");
  }
}

// Written beside its name and renamed over it, with `mode` from the start, so
// that no reader ever sees half a file or a secret readable by others.
void write_whole(const std::string& path, const std::string& text, mode_t mode) {
  const std::string temporary = path + ".part";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) throw ScheduleError("Cannot write \"" + path + "\": " + std::strerror(errno));
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is retried; an error or a write of zero bytes ends the loop as a
    // failure.
    if (written < 0 && errno == EINTR) continue;
    ok = written > 0;
    if (ok) done += static_cast<std::size_t>(written);
  }
  // fsync before rename puts the content on disk before the name points at it.
  ok = ok && ::fsync(fd) == 0;
  // errno is saved before close can overwrite it, so a write or fsync failure is reported; when
  // only the rename fails, its own errno is used.
  const int error = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int reason = ok ? errno : error;
    ::unlink(temporary.c_str());
    throw ScheduleError("Cannot write \"" + path + "\": " + std::strerror(reason));
  }
}

void remove_file(const std::string& path) {
  // A file already gone counts as removed, so turning off twice, or removing an absent environment
  // file, is not an error.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    throw ScheduleError("Cannot remove \"" + path + "\": " + std::strerror(errno));
  }
}

// Gives nothing when the timer file cannot be opened (the schedule is off), and an empty string
// when it has no OnCalendar= line, which current then rejects as a timer this program did not
// write. Only the first 64 KiB are read.
std::optional<std::string> calendar_in(const std::string& timer_path) {
  QFile file(QString::fromStdString(timer_path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QString prefix = QStringLiteral("OnCalendar=");
  // A timer file is small; a huge one is not ours.
  const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
  for (const QByteArray& line : lines) {
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.startsWith(prefix)) return text.mid(prefix.size()).toStdString();
  }
  return std::string();
}

}  // namespace

ScheduleFiles ScheduleFiles::for_user() {
  const std::string config = config_home();
  return {config + "/systemd/user", config + "/Pixhoard/backup.env"};
}

std::optional<Schedule> BackupSchedule::current() const {
  const std::optional<std::string> calendar = calendar_in(files_.timer_path());
  if (!calendar) return std::nullopt;
  std::optional<Schedule> schedule = schedule_from_calendar(*calendar);
  if (!schedule) {
    throw ScheduleError("The timer \"" + files_.timer_path() +
                        "\" was not written by Pixhoard (its calendar is \"" + *calendar +
                        "\"); 'pixhoard-cli schedule off' removes it.");
  }
  return schedule;
}

std::optional<QDateTime> BackupSchedule::next_run(const QDateTime& now) const {
  const std::optional<Schedule> schedule = current();
  if (!schedule) return std::nullopt;
  return pixhoard::next_run(*schedule, now);
}

BackupSchedule::Applied BackupSchedule::set(const Schedule& schedule, ScheduledCommand command,
                                            const EnvironmentValues& environment) {
  // Every text first: a word that cannot be written changes nothing on disk.
  command.environment_file = environment.empty() ? std::string() : files_.environment_file;
  const std::string environment_text = environment_file_text(environment);
  const std::string service_text = service_unit_text(command);
  const std::string timer_text = timer_unit_text(schedule);

  Applied applied;
  // The environment file is written or removed whether or not a manager runs, since `command`,
  // from which the crontab line is built, names it.
  applied.user_manager = systemctl_.user_manager_runs(&applied.why_no_manager);
  if (environment.empty()) {
    remove_file(files_.environment_file);
  } else {
    make_folder(QFileInfo(QString::fromStdString(files_.environment_file)).path().toStdString());
    write_whole(files_.environment_file, environment_text, 0600);
  }
  if (!applied.user_manager) {
    applied.crontab_line = crontab_line(schedule, command);
    return applied;
  }
  make_folder(files_.unit_folder);
  write_whole(files_.service_path(), service_text, 0644);
  write_whole(files_.timer_path(), timer_text, 0644);
  systemctl_.run({QStringLiteral("daemon-reload")});
  // A timer already on takes its new calendar from the reload and restart.
  systemctl_.run({QStringLiteral("enable"), QStringLiteral("--now"), QLatin1String(kBackupTimer)});
  systemctl_.run({QStringLiteral("restart"), QLatin1String(kBackupTimer)});
  return applied;
}

BackupSchedule::Applied BackupSchedule::turn_off() {
  Applied applied;
  applied.user_manager = systemctl_.user_manager_runs(&applied.why_no_manager);
  // Disable and reload only where a manager runs and the timer file existed; the files are removed
  // in every case.
  const bool had_timer = QFile::exists(QString::fromStdString(files_.timer_path()));
  if (applied.user_manager && had_timer) {
    systemctl_.run({QStringLiteral("disable"), QStringLiteral("--now"), QLatin1String(kBackupTimer)});
  }
  remove_file(files_.timer_path());
  remove_file(files_.service_path());
  remove_file(files_.environment_file);
  // The reload after removal lets the manager drop the deleted units.
  if (applied.user_manager && had_timer) systemctl_.run({QStringLiteral("daemon-reload")});
  return applied;
}

}  // namespace pixhoard
