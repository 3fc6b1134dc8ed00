// The automatic backup's files and the service manager's calls: units that
// systemd accepts and that run the right command, the environment file only
// the user reads, the crontab line where no user manager runs, and off
// removing it all. systemctl is a fake script in a temporary folder: the real
// user's units are never touched.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "schedule/backup_schedule.h"
#include "support/fake_systemctl.h"

namespace schedule_test {
namespace {

namespace fs = std::filesystem;
using pixhoard::BackupSchedule;
using pixhoard::Schedule;
using pixhoard::ScheduledCommand;
using pixhoard::ScheduleFiles;

// Reads the whole file through its stream buffer. A file that does not exist gives an empty
// string, so a missing call log reads the same as a log with no calls.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits on single spaces, so "weekly sun 02:30" gives three words. Unlike words() in the
// schedule's own test, empty pieces are kept, so callers must pass single-spaced text.
Schedule schedule_of(const char* typed) {
  return pixhoard::parse_schedule(QString::fromLatin1(typed).split(QLatin1Char(' ')));
}

// Each test gets a fresh temporary folder. It holds the unit folder, the environment file and the
// fake systemctl script, so every file written and every call logged starts from nothing.
class BackupScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX inside the array itself, so the array must be writable and the
    // folder's name is read back from it.
    char pattern[] = "/tmp/pixhoard-schedule-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Both the unit folder and the environment file lie under dir_/config, so set() and turn_off()
    // only write inside the temporary folder.
    files_ = {dir_ + "/config/systemd/user", dir_ + "/config/Pixhoard/backup.env"};
    const std::string script = pixhoard::test_support::fake_systemctl(dir_).string();
    // The schedule calls the script instead of systemctl. As the expectations below show, calls()
    // reads back one line of arguments for each call made.
    systemctl_ = std::make_unique<pixhoard::Systemctl>(QString::fromStdString(script));
  }
  // Removes the folder with everything set() wrote, even when a test stopped halfway.
  void TearDown() override { fs::remove_all(dir_); }

  // With this file present, the fake's show-environment fails with "No medium found". set() then
  // takes the path used when no user manager runs.
  void without_manager() { std::ofstream(dir_ + "/no-manager") << ""; }
  std::string calls() { return read_text(dir_ + "/calls"); }

  // The output folder holds a space and a percent sign. The unit must write the percent as "%%"
  // and the crontab line as "\%", and each argument must be quoted on its own so the space stays
  // inside one word.
  static ScheduledCommand command() {
    return {"/usr/bin/pixhoard-cli",
            {"fetch", "--all", "-o", "/srv/my photos/100%", "--verify-every", "28"},
            {}};
  }

  std::string dir_;
  ScheduleFiles files_;
  // Held by pointer because the script's path exists only once SetUp has made the folder.
  std::unique_ptr<pixhoard::Systemctl> systemctl_;
};

TEST_F(BackupScheduleTest, WritesUnitsThatRunTheCommandAndEnablesTheTimer) {
  BackupSchedule schedule(files_, *systemctl_);
  EXPECT_FALSE(schedule.current());
  // Two environment values go in, one of them secret; they must end up only in the environment
  // file.
  const auto applied = schedule.set(schedule_of("weekly sun 02:30"), command(),
                                    {{"PIXHOARD_API", "2"}, {"PIXHOARD_API_SECRET", "s3cret"}});
  EXPECT_TRUE(applied.user_manager);
  EXPECT_EQ(applied.crontab_line, "");

  const std::string service = read_text(files_.service_path());
  // systemd expands % specifiers in ExecStart, so a literal percent must appear doubled; each word
  // is double-quoted.
  EXPECT_NE(service.find("ExecStart=\"/usr/bin/pixhoard-cli\" \"fetch\" \"--all\" \"-o\" "
                         "\"/srv/my photos/100%%\" \"--verify-every\" \"28\"\n"),
            std::string::npos)
      << service;
  EXPECT_NE(service.find("EnvironmentFile=" + files_.environment_file + "\n"),
            std::string::npos);
  // Nice=19 and the idle I/O class match the crontab line's nice -n 19 and ionice -c 3.
  EXPECT_NE(service.find("Nice=19\n"), std::string::npos);
  EXPECT_NE(service.find("IOSchedulingClass=idle\n"), std::string::npos);
  // No secret in a unit: systemctl show prints a unit's settings to anyone.
  EXPECT_EQ(service.find("s3cret"), std::string::npos);

  const std::string timer = read_text(files_.timer_path());
  // Persistent=true makes systemd run a time that passed while the timer was inactive once it
  // becomes active again.
  EXPECT_NE(timer.find("OnCalendar=Sun *-*-* 02:30:00\n"), std::string::npos) << timer;
  EXPECT_NE(timer.find("Persistent=true\n"), std::string::npos);

  // Values are single-quoted, which is why a value holding a quote is refused in
  // AWordThatCannotBeWrittenChangesNothing.
  EXPECT_EQ(read_text(files_.environment_file),
            "# The service's settings for Pixhoard's automatic backup.\n"
            "PIXHOARD_API='2'\nPIXHOARD_API_SECRET='s3cret'\n");
  struct stat info {};
  ASSERT_EQ(::stat(files_.environment_file.c_str(), &info), 0);
  // Only the owner may read or write the file holding the secret.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // show-environment first decides whether a user manager runs. daemon-reload makes systemd read
  // the new files before enable --now. The restart follows because enable --now leaves an already
  // running timer as it was.
  EXPECT_EQ(calls(),
            "--user show-environment\n--user daemon-reload\n"
            "--user enable --now pixhoard-backup.timer\n--user restart pixhoard-backup.timer\n");
  // current() reads the schedule back from the timer just written.
  ASSERT_TRUE(schedule.current());
  EXPECT_EQ(*schedule.current(), schedule_of("weekly sun 02:30"));
}

TEST_F(BackupScheduleTest, SystemdAcceptsTheUnits) {
  const fs::path analyze = "/usr/bin/systemd-analyze";
  if (!fs::exists(analyze)) GTEST_SKIP() << "systemd-analyze is not installed (package systemd)";
  BackupSchedule schedule(files_, *systemctl_);
  // The program must exist for the analyzer: any executable stands in.
  ScheduledCommand run = command();
  run.program = fs::exists("/usr/bin/true") ? "/usr/bin/true" : "/bin/true";
  // Both a daily and a weekly calendar are checked. Each set() overwrites the units from the round
  // before.
  for (const char* typed : {"daily 02:30", "weekly mon 23:59"}) {
    schedule.set(schedule_of(typed), run, {{"PIXHOARD_API", "2"}});
    QProcess verify;
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(QString::fromStdString(analyze.string()),
                 {QStringLiteral("verify"), QStringLiteral("--man=no"),
                  QString::fromStdString(files_.service_path()),
                  QString::fromStdString(files_.timer_path())});
    // A run that does not finish in 120000 ms fails the test instead of hanging it.
    ASSERT_TRUE(verify.waitForFinished(120000));
    const QString said = QString::fromUtf8(verify.readAll());
    EXPECT_EQ(verify.exitCode(), 0) << typed << ": " << said.toStdString();
    // Any output naming the units also counts as a failure, so warnings that leave the exit code
    // at 0 are caught.
    EXPECT_FALSE(said.contains(QStringLiteral("pixhoard-backup"))) << typed << ": " << said.toStdString();
  }
}

TEST_F(BackupScheduleTest, WithoutAUserManagerGivesTheCrontabLineAndWritesNoUnit) {
  without_manager();
  BackupSchedule schedule(files_, *systemctl_);
  const auto applied =
      schedule.set(schedule_of("daily 02:30"), command(), {{"PIXHOARD_API_KEY", "k"}});
  EXPECT_FALSE(applied.user_manager);
  // why_no_manager carries the error text that show-environment printed.
  EXPECT_NE(applied.why_no_manager.find("No medium found"), std::string::npos);
  // Between set -a and set +a, every assignment in the sourced file is exported to the command.
  // Words are single-quoted for the shell, and % is escaped because cron turns a bare % into a
  // line break.
  EXPECT_EQ(applied.crontab_line,
            "30 2 * * * set -a; . '" + files_.environment_file +
                "'; set +a; nice -n 19 ionice -c 3 '/usr/bin/pixhoard-cli' 'fetch' '--all' '-o' "
                "'/srv/my photos/100\\%' '--verify-every' '28'");
  EXPECT_FALSE(fs::exists(files_.service_path()));
  EXPECT_FALSE(fs::exists(files_.timer_path()));
  // The environment file is still written because the crontab line sources it.
  EXPECT_TRUE(fs::exists(files_.environment_file));
  // Without a user manager, nothing beyond the check is called.
  EXPECT_EQ(calls(), "--user show-environment\n");
  // No timer was written, so current() finds no schedule even though a crontab line was returned.
  EXPECT_FALSE(schedule.current());
}

TEST_F(BackupScheduleTest, OffDisablesTheTimerAndRemovesEveryFile) {
  BackupSchedule schedule(files_, *systemctl_);
  schedule.set(schedule_of("daily 02:30"), command(), {{"PIXHOARD_API", "2"}});
  // Removing the log leaves in it only what turn_off calls.
  fs::remove(dir_ + "/calls");
  const auto applied = schedule.turn_off();
  EXPECT_TRUE(applied.user_manager);
  EXPECT_FALSE(fs::exists(files_.service_path()));
  EXPECT_FALSE(fs::exists(files_.timer_path()));
  EXPECT_FALSE(fs::exists(files_.environment_file));
  // The timer is disabled and stopped before the reload makes systemd forget the removed unit
  // files.
  EXPECT_EQ(calls(), "--user show-environment\n--user disable --now pixhoard-backup.timer\n"
                     "--user daemon-reload\n");
  EXPECT_FALSE(schedule.current());
  // With no schedule there is no next run.
  EXPECT_FALSE(schedule.next_run(QDateTime::currentDateTime()));
  // Off again: nothing to disable, nothing fails.
  fs::remove(dir_ + "/calls");
  // The second turn_off finds no timer, so it only checks for the manager and throws nothing.
  schedule.turn_off();
  EXPECT_EQ(calls(), "--user show-environment\n");
}

TEST_F(BackupScheduleTest, AWordThatCannotBeWrittenChangesNothing) {
  BackupSchedule schedule(files_, *systemctl_);
  schedule.set(schedule_of("daily 02:30"), command(), {{"PIXHOARD_API", "2"}});
  const std::string before = read_text(files_.service_path());
  struct Case {
    const char* what;
    ScheduledCommand run;
    pixhoard::EnvironmentValues environment;
  };
  // A line break cannot sit inside one word of ExecStart, and a quote cannot sit inside the
  // environment file's single quotes.
  const Case cases[] = {
      {"a line break in a folder", {"/usr/bin/pixhoard-cli", {"-o", "/srv/a\nb"}, {}}, {}},
      {"a quote in a value", command(), {{"PIXHOARD_CA_FILE", "/etc/it's.pem"}}},
  };
  for (const Case& c : cases) {
    // set() throws before writing anything: the service file and current() still show the daily
    // schedule.
    EXPECT_THROW(schedule.set(schedule_of("weekly mon 01:00"), c.run, c.environment),
                 pixhoard::ScheduleError)
        << c.what;
    EXPECT_EQ(read_text(files_.service_path()), before) << c.what;
    EXPECT_EQ(*schedule.current(), schedule_of("daily 02:30")) << c.what;
  }
}

TEST_F(BackupScheduleTest, ATimerNotWrittenHereIsNamedNotRead) {
  fs::create_directories(files_.unit_folder);
  // A timer written by hand, not by set().
  std::ofstream(files_.timer_path()) << "[Timer]\nOnCalendar=hourly\n";
  BackupSchedule schedule(files_, *systemctl_);
  try {
    schedule.current();
    // Reached only if current() returned instead of throwing.
    ADD_FAILURE() << "read a foreign timer";
  } catch (const pixhoard::ScheduleError& e) {
    EXPECT_NE(std::string(e.what()).find("was not written by Pixhoard"), std::string::npos);
  }
}

// An absolute XDG_CONFIG_HOME is used as given. A relative one is ignored and HOME/.config is used
// instead. Both variables are restored afterwards, and XDG_CONFIG_HOME is unset again if it was
// unset before, so later tests see the real environment.
TEST(ScheduleFilesTest, FollowXdgConfigHomeElseHome) {
  const std::string saved_home = qEnvironmentVariable("HOME").toStdString();
  const QByteArray saved_xdg = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", "/home/someone");
  qputenv("XDG_CONFIG_HOME", "/elsewhere/config");
  EXPECT_EQ(ScheduleFiles::for_user().timer_path(),
            "/elsewhere/config/systemd/user/pixhoard-backup.timer");
  EXPECT_EQ(ScheduleFiles::for_user().environment_file, "/elsewhere/config/Pixhoard/backup.env");
  qputenv("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(ScheduleFiles::for_user().service_path(),
            "/home/someone/.config/systemd/user/pixhoard-backup.service");
  qputenv("HOME", QByteArray::fromStdString(saved_home));
  if (saved_xdg.isNull()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", saved_xdg);
  }
}

}  // namespace
}  // namespace schedule_test
