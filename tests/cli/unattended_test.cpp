// The automatic backup from the command line: schedule writes the units that
// run the right fetch (or gives the crontab line), status tells the next run,
// the last check and a backup grown stale, a scheduled fetch checks the
// archive when its last check is old, and a run that fails or whose sign-in
// the service refuses tells the desktop once, on a private session bus.
// systemctl is a fake script: no real unit or timer is ever touched.

#include <ctime>

#include "archive/archive_index.h"
#include "cli_fixture.h"
#include "current_api_fixture.h"
#include "notification_bus.h"
#include "support/fake_systemctl.h"

namespace pixhoard::cli_test {
namespace {

// Seconds in a day, 86400.
constexpr std::int64_t kDay = 24 * 60 * 60;

// Records one run in the index: it begins at `started`, ends 60 seconds later, and has the given
// outcome.
void add_run(ArchiveIndex& index, std::int64_t started, RunOutcome outcome) {
  RunRecord run;
  run.id = index.begin_run(started, false);
  run.ended = started + 60;
  run.outcome = outcome;
  index.end_run(run);
}

class UnattendedTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // systemctl_ is a script under root_, so no real systemd is asked anything.
    systemctl_ = test_support::fake_systemctl(root_);
    std::ofstream(root_ / "password") << kPassword << "\n";
  }
  // Points the CLI at the fake systemctl. It also points it at a session bus that does not exist,
  // so no notice reaches a real desktop unless a test overrides that variable.
  std::map<std::string, std::string> env() const {
    return changed_env(CliTest::env(), {{"PIXHOARD_SYSTEMCTL", systemctl_.string()},
                                        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}});
  }
  CliResult run(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& changes = {}) const {
    // The changes are applied on top of this fixture's env(), not CliTest's.
    return run_cli({args, changed_env(env(), changes)});
  }
  fs::path unit(const char* name) const { return root_ / "home/.config/systemd/user" / name; }
  fs::path environment_file() const { return root_ / "home/.config/Pixhoard/backup.env"; }
  // The calls file is where the fake systemctl's arguments are read back from.
  std::string calls() const { return read_file(root_ / "calls"); }

  fs::path systemctl_;
};

TEST_F(UnattendedTest, ScheduleWritesTheUnitsThatFetchIntoTheFolderAndOffRemovesThem) {
  const CliResult on = run({"schedule", "daily", "02:30", "-u", kEmail, "-o", output_.string(),
                            "--password-file", (root_ / "password").string()});
  ASSERT_EQ(on.status, 0) << on.err;
  EXPECT_NE(on.out.find("Automatic backup: daily at 02:30"), std::string::npos) << on.out;

  // canonical, because the unit is expected to name the real program path.
  const std::string program = fs::canonical(PIXHOARD_CLI_EXECUTABLE).string();
  const std::string service = read_file(unit("pixhoard-backup.service"));
  // Each argument is double-quoted, and --verify-every 28 is added although the user did not give
  // it.
  EXPECT_NE(service.find("ExecStart=\"" + program + "\" \"fetch\" \"--all\" \"-o\" \"" +
                         output_.string() + "\" \"-u\" \"" + kEmail + "\" \"--password-file\" \"" +
                         (root_ / "password").string() + "\" \"--verify-every\" \"28\"\n"),
            std::string::npos)
      << service;
  // Daily at 02:30 becomes OnCalendar=*-*-* 02:30:00.
  EXPECT_NE(read_file(unit("pixhoard-backup.timer")).find("OnCalendar=*-*-* 02:30:00\n"),
            std::string::npos);
  // The service's variables, never the password, in a file only the user reads.
  const std::string environment = read_file(environment_file());
  EXPECT_NE(environment.find(std::string("PIXHOARD_API_KEY='") + kApiKey + "'"), std::string::npos);
  EXPECT_EQ(environment.find(kPassword), std::string::npos);
  EXPECT_EQ(service.find(kPassword), std::string::npos);
  // Permission bits must be exactly owner read and write, 0600.
  EXPECT_EQ(fs::status(environment_file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The timer must be enabled and started in one call.
  EXPECT_NE(calls().find("--user enable --now pixhoard-backup.timer"), std::string::npos);

  const CliResult show = run({"schedule", "show"});
  EXPECT_EQ(show.status, 0);
  EXPECT_NE(show.out.find("Automatic backup: daily at 02:30\nNext run: "), std::string::npos)
      << show.out;

  // off must delete all three files and disable the timer.
  const CliResult off = run({"schedule", "off"});
  EXPECT_EQ(off.status, 0) << off.err;
  EXPECT_FALSE(fs::exists(unit("pixhoard-backup.service")));
  EXPECT_FALSE(fs::exists(unit("pixhoard-backup.timer")));
  EXPECT_FALSE(fs::exists(environment_file()));
  EXPECT_NE(calls().find("--user disable --now pixhoard-backup.timer"), std::string::npos);
  EXPECT_NE(run({"schedule", "show"}).out.find("Automatic backup: off"), std::string::npos);
}

TEST_F(UnattendedTest, ScheduleRefusesWhatAScheduledRunCouldNotDo) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> changes;
    const char* said;
  };
  // Each case lacks one thing a scheduled run needs, or gives a time or day that cannot be read.
  const Case cases[] = {
      {"no password source on 1.1.1",
       {"schedule", "daily", "02:30", "-u", kEmail, "-o", output_.string()},
       {},
       "--password-file FILE or --password-command CMD"},
      {"no user name on 1.1.1",
       {"schedule", "daily", "02:30", "-o", output_.string(), "--password-command", "cat pw"},
       {},
       "-u USER"},
      {"no such folder",
       {"schedule", "daily", "02:30", "-u", kEmail, "-o", (root_ / "nowhere").string(),
        "--password-command", "cat pw"},
       {},
       "does not exist"},
      {"no time", {"schedule", "daily"}, {}, "daily HH:MM or weekly DAY HH:MM"},
      {"a day that is none", {"schedule", "weekly", "someday", "02:30"}, {}, "not a day of the week"},
  };
  for (const Case& c : cases) {
    const CliResult result = run(c.args, c.changes);
    // Each refusal is a usage error, status 2, and its message names what is missing.
    EXPECT_EQ(result.status, 2) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << c.what << ": " << result.err;
    // A refused schedule writes neither a timer nor an environment file.
    EXPECT_FALSE(fs::exists(unit("pixhoard-backup.timer"))) << c.what;
    EXPECT_FALSE(fs::exists(environment_file())) << c.what;
  }
}

TEST_F(UnattendedTest, WithoutAUserManagerScheduleGivesTheCrontabLine) {
  // With the no-manager file present, the test expects the CLI to fall back to printing a crontab
  // line.
  std::ofstream(root_ / "no-manager") << "";
  const CliResult on = run({"schedule", "weekly", "sun", "04:15", "-u", kEmail, "-o",
                            output_.string(), "--password-command", "cat ~/pw"});
  ASSERT_EQ(on.status, 0) << on.err;
  EXPECT_NE(on.out.find("No systemd user manager answers"), std::string::npos) << on.out;
  const std::string program = fs::canonical(PIXHOARD_CLI_EXECUTABLE).string();
  // Weekly sun 04:15 becomes "15 4 * * 0": minute, hour, any day of month, any month, weekday 0
  // for Sunday. The environment file is sourced between set -a and set +a so its assignments are
  // exported. Each argument is single-quoted.
  EXPECT_NE(on.out.find("\n15 4 * * 0 set -a; . '" + environment_file().string() +
                        "'; set +a; nice -n 19 ionice -c 3 '" + program + "' 'fetch' '--all' '-o' '" +
                        output_.string() + "' '-u' '" + kEmail +
                        "' '--password-command' 'cat ~/pw' '--verify-every' '28'\n"),
            std::string::npos)
      << on.out;
  EXPECT_FALSE(fs::exists(unit("pixhoard-backup.service")));
  EXPECT_FALSE(fs::exists(unit("pixhoard-backup.timer")));
  // Only show-environment is called; nothing is enabled.
  EXPECT_EQ(calls(), "--user show-environment\n");
}

// The staleness warning: 7 days by default once a schedule is on, a number
// of days given, or none.
TEST_F(UnattendedTest, StatusTellsTheNextRunTheLastCheckAndAStaleBackup) {
  const std::int64_t now = std::time(nullptr);
  {
    ArchiveIndex index(output_.string(), ArchiveIndex::Access::Write);
    // The finished run started 10 days and an hour ago, so the last complete backup is 10 days
    // old. The failed run 2 days ago does not count as complete.
    add_run(index, now - 10 * kDay - 3600, RunOutcome::Finished);
    add_run(index, now - 2 * kDay, RunOutcome::Failed);
    CheckRecord check;
    // A check 3 days ago that found 1 damaged file among 12.
    check.started = now - 3 * kDay;
    check.ended = check.started + 5;
    check.files = 12;
    check.damaged = 1;
    index.add_check(check);
  }
  const CliResult unscheduled = run({"status", "-o", output_.string()});
  EXPECT_EQ(unscheduled.status, 0) << unscheduled.err;
  EXPECT_NE(unscheduled.out.find("Automatic backup: off\n"), std::string::npos) << unscheduled.out;
  EXPECT_NE(unscheduled.out.find("Last check: "), std::string::npos);
  EXPECT_NE(unscheduled.out.find("12 files: 1 file damaged\n"), std::string::npos) << unscheduled.out;
  // There is no warning while no schedule is on, even though the backup is 10 days old.
  EXPECT_EQ(unscheduled.out.find("Warning:"), std::string::npos) << unscheduled.out;

  ASSERT_EQ(run({"schedule", "daily", "02:30", "-u", kEmail, "-o", output_.string(),
                 "--password-file", (root_ / "password").string()})
                .status,
            0);
  struct Case {
    std::vector<std::string> extra;
    bool warned;
  };
  // The default of 7 days warns because 10 days is more than 7. A value of 14 does not warn, 0
  // turns the warning off, and 9 warns.
  const Case cases[] = {{{}, true}, {{"--stale-days", "14"}, false}, {{"--stale-days", "0"}, false},
                        {{"--stale-days", "9"}, true}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"status", "-o", output_.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CliResult status = run(args);
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("Automatic backup: daily at 02:30, next run "), std::string::npos)
        << status.out;
    EXPECT_EQ(status.out.find("Warning: the last complete backup is 10 days old") != std::string::npos,
              c.warned)
        << status.out;
  }
}

// verify only reads: it records nothing and leaves the index as it was. A
// scheduled fetch checks the archive once its last check is a period old,
// and records what it found.
TEST_F(UnattendedTest, AFetchChecksTheArchiveWhenDueAndVerifyWritesNothing) {
  ASSERT_EQ(fetch({"--all"}).status, 0);
  const fs::path database = output_ / ".pixhoard" / "index.db";
  // The whole index file is compared byte for byte after verify.
  const std::string before = read_file(database);
  const CliResult verify = run({"verify", "-o", output_.string()});
  EXPECT_EQ(verify.status, 0) << verify.err;
  EXPECT_EQ(read_file(database), before) << "verify wrote the index";
  {
    ArchiveIndex index(output_.string(), ArchiveIndex::Access::Read);
    // verify recorded no check.
    EXPECT_FALSE(index.last_check());
  }
  // A check of yesterday: a fetch with the period leaves the history alone.
  const std::int64_t now = std::time(nullptr);
  CheckRecord recent;
  // A check one day old is well inside the 28-day period.
  recent.started = now - kDay;
  recent.ended = now - kDay + 10;
  recent.files = 6;
  {
    ArchiveIndex index(output_.string(), ArchiveIndex::Access::Write);
    index.add_check(recent);
  }
  ASSERT_EQ(fetch({"--all", "--verify-every", "28"}).status, 0);
  {
    ArchiveIndex index(output_.string(), ArchiveIndex::Access::Read);
    ASSERT_TRUE(index.last_check());
    // The fetch ran no check, so the latest check is still the one from yesterday.
    EXPECT_EQ(index.last_check()->started, recent.started);
  }
  // A month old, and a byte flipped meanwhile: found, recorded, and the run says so.
  CheckRecord old = recent;
  // Moving the check back 30 days makes it 31 days old, which is past the period, so the next
  // fetch checks.
  old.started -= 30 * kDay;
  old.ended -= 30 * kDay;
  {
    ArchiveIndex index(output_.string(), ArchiveIndex::Access::Write);
    index.add_check(old);
  }
  const fs::path photo = album_folder("(Travel) Lisbon -7") / "702-O.jpg";
  std::string bytes = read_file(photo);
  // Flips the low bit of byte 100, so the file's size stays the same but its content changes.
  bytes[100] = static_cast<char>(bytes[100] ^ 1);
  std::ofstream(photo, std::ios::binary) << bytes;
  const CliResult due = fetch({"--all", "--verify-every", "28"});
  // A damaged file makes the fetch end with status 1.
  EXPECT_EQ(due.status, 1) << due.err;
  EXPECT_NE(due.err.find("1 file damaged"), std::string::npos) << due.err;
  ArchiveIndex index(output_.string(), ArchiveIndex::Access::Read);
  ASSERT_TRUE(index.last_check());
  // A check newer than `now` can only be the fetch's own check.
  EXPECT_GE(index.last_check()->started, now);
  // The new check counts the same six files as the record written above.
  EXPECT_EQ(index.last_check()->files, 6);
  EXPECT_EQ(index.last_check()->damaged, 1);
}

class NotificationTest : public UnattendedTest {
 protected:
  void SetUp() override {
    UnattendedTest::SetUp();
    // NotificationBus is built with the fixture, so every test here runs its own daemon; without
    // dbus-daemon the test is skipped.
    if (!bus_.problem().empty()) GTEST_SKIP() << bus_.problem();
  }
  CliResult fetch_on_bus(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"fetch", "-u", kEmail, "-o", output_.string()};
    all.insert(all.end(), args.begin(), args.end());
    // Only these runs see the private bus; other runs keep the nonexistent address from env().
    return run(all, {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}});
  }

  NotificationBus bus_;
};

TEST_F(NotificationTest, AFailedImageAndAFailedRunEachSendOneNoticeACleanRunNone) {
  const CliResult clean = fetch_on_bus({"--all"});
  ASSERT_EQ(clean.status, 0) << clean.err;
  // A clean run sends nothing unless success notices are asked for.
  EXPECT_TRUE(bus_.notices().empty());

  // Asked for, a clean run is told too.
  ASSERT_EQ(fetch_on_bus({"--all", "--notify-success"}).status, 0);
  ASSERT_EQ(bus_.notices().size(), 1u);
  EXPECT_EQ(bus_.notices()[0].summary, "Pixhoard: backup done");
  // Success is urgency 1; the failure notices below are urgency 2.
  EXPECT_EQ(bus_.notices()[0].urgency, 1);

  fake::Behaviour refused;
  refused.body = fake::fail_reply(5, "system error");
  // The fault is answered once, so exactly one image fails.
  refused.times = 1;
  service_.on_method("smugmug.images.get", refused);
  const CliResult failed = fetch_on_bus({"--all", "--full", "--transfers", "1"});
  EXPECT_EQ(failed.status, 1) << failed.err;
  // Notices pile up on the one bus across the test's runs, hence indexes 1 and 2.
  ASSERT_EQ(bus_.notices().size(), 2u);
  const RecordedNotice notice = bus_.notices()[1];
  EXPECT_EQ(notice.app_name, "Pixhoard");
  EXPECT_EQ(notice.summary, "Pixhoard: 1 image failed in the backup");
  EXPECT_NE(notice.body.find("system error"), std::string::npos) << notice.body;
  EXPECT_NE(notice.body.find("pixhoard-cli status"), std::string::npos) << notice.body;
  EXPECT_EQ(notice.urgency, 2);

  // A run that cannot start (its folder is gone: an unmounted disk) is told too.
  const CliResult gone = run({"fetch", "--all", "-u", kEmail, "-o", (root_ / "unmounted").string()},
                             {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}});
  // A missing folder stops the run with status 2 and still sends a notice.
  EXPECT_EQ(gone.status, 2);
  ASSERT_EQ(bus_.notices().size(), 3u);
  EXPECT_EQ(bus_.notices()[2].summary, "Pixhoard: the backup failed");
  EXPECT_NE(bus_.notices()[2].body.find("does not exist"), std::string::npos);
}

class RefusedSignInTest : public CurrentApiTest {
 protected:
  void SetUp() override {
    CurrentApiTest::SetUp();
    if (!bus_.problem().empty()) GTEST_SKIP() << bus_.problem();
    // One album with no images.
    fake_.set_account({"nick", {{"Ak", "Trip", "/Travel/Trip", {}}}});
  }
  CliResult fetch_on_bus() const {
    return run_cli({{"fetch", "--all", "-o", output_.string()},
                    changed_env(env(), {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}})});
  }
  NotificationBus bus_;
};

// Told once: the refused sign-in is forgotten, so the next run is a plain
// "not signed in" and asks the service nothing.
TEST_F(RefusedSignInTest, ARefusedSignInIsToldOnceWithItsOwnStatus) {
  // Saves a token that the fake service refuses.
  v2::FileTokenStore(token_file().string()).save(kKey, {"revoked-token", "revoked-secret"});
  const CliResult refused = fetch_on_bus();
  // A refused sign-in has a status of its own, 6, and its message says how to sign in again.
  EXPECT_EQ(refused.status, 6) << refused.err;
  EXPECT_NE(refused.err.find("token_rejected"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("pixhoard-cli login"), std::string::npos) << refused.err;
  // The refused token is deleted, so the next run does not send it again.
  EXPECT_FALSE(fs::exists(token_file()));
  ASSERT_EQ(bus_.notices().size(), 1u);
  EXPECT_EQ(bus_.notices()[0].summary, "Pixhoard: sign in again");
  EXPECT_NE(bus_.notices()[0].body.find("pixhoard-cli login"), std::string::npos);
  // The notice never shows the token's secret.
  EXPECT_EQ(bus_.notices()[0].body.find("revoked-secret"), std::string::npos);

  fake_.clear_requests();
  const CliResult again = fetch_on_bus();
  // The second run fails as not signed in, status 3, before asking the service anything.
  EXPECT_EQ(again.status, 3) << again.err;
  EXPECT_TRUE(fake_.requests().empty());
  ASSERT_EQ(bus_.notices().size(), 2u);
  EXPECT_EQ(bus_.notices()[1].summary, "Pixhoard: the backup failed");
  EXPECT_NE(bus_.notices()[1].body.find("Not signed in"), std::string::npos);
}

}  // namespace
}  // namespace pixhoard::cli_test
