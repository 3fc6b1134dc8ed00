// The archive's record of its checks: kept across openings, a new table for
// an index of the version before, when the next check is due, and a check
// recorded only when the folder's lock is free and an index is there.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "archive/archive_index.h"
#include "archive/check_history.h"

namespace archive_test {
namespace {

namespace fs = std::filesystem;
using pixhoard::ArchiveIndex;
using pixhoard::CheckRecord;
using pixhoard::RunOutcome;
using pixhoard::RunRecord;
using Access = pixhoard::ArchiveIndex::Access;

// Times in these tests are plain seconds, so a period of 28 days is 28 * kDay = 2,419,200.
constexpr std::int64_t kDay = 24 * 60 * 60;

// Each test works in a fresh folder under /tmp, made in SetUp and removed with all it holds in
// TearDown.
class CheckHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so pattern holds the folder's path once the call
    // succeeds.
    char pattern[] = "/tmp/pixhoard-checks-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Builds a record that ends 60 seconds after it starts, so check(2000, 2) ends at 2060; with
  // damaged left at 0, its one edited sidecar still leaves it clean.
  static CheckRecord check(std::int64_t started, std::int64_t damaged) {
    CheckRecord record;
    record.started = started;
    record.ended = started + 60;
    record.files = 17;
    record.bytes = 4096;
    record.damaged = damaged;
    record.sidecars = 3;
    record.sidecars_edited = 1;
    return record;
  }
  // begin_run returns the id that end_run needs; each run ends 10 seconds after it starts, with
  // the given outcome and count of failures.
  static void add_run(ArchiveIndex& index, std::int64_t started, RunOutcome outcome,
                      std::int64_t failed) {
    RunRecord run;
    run.id = index.begin_run(started, false);
    run.ended = started + 10;
    run.outcome = outcome;
    run.failed = failed;
    index.end_run(run);
  }

  std::string folder_;
};

// The inner block closes the writing index before a reading one opens, so the last check read back
// must come from what was stored, not from the writer's memory; of checks started at 1000 and
// 2000, the one at 2000 is given.
TEST_F(CheckHistoryTest, KeepsEveryCheckAndGivesTheLastAcrossOpenings) {
  {
    ArchiveIndex index(folder_, Access::Write);
    EXPECT_FALSE(index.last_check());
    index.add_check(check(1000, 0));
    index.add_check(check(2000, 2));
  }
  ArchiveIndex index(folder_, Access::Read);
  const std::optional<CheckRecord> last = index.last_check();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->started, 2000);
  EXPECT_EQ(last->ended, 2060);
  EXPECT_EQ(last->files, 17);
  EXPECT_EQ(last->bytes, 4096);
  EXPECT_EQ(last->damaged, 2);
  EXPECT_EQ(last->sidecars, 3);
  EXPECT_EQ(last->sidecars_edited, 1);
  EXPECT_FALSE(last->clean());
}

TEST_F(CheckHistoryTest, AnEditedSidecarLeavesACheckClean) {
  struct Case {
    const char* what;
    void (*set)(CheckRecord&);
    bool clean;
  };
  // Each case starts from a default record and sets one field, so the result shows that field
  // alone.
  const Case cases[] = {
      {"nothing found", [](CheckRecord&) {}, true},
      {"an edited sidecar", [](CheckRecord& c) { c.sidecars_edited = 2; }, true},
      {"a missing file", [](CheckRecord& c) { c.missing = 1; }, false},
      {"a damaged file", [](CheckRecord& c) { c.damaged = 1; }, false},
      {"a missing sidecar", [](CheckRecord& c) { c.sidecars_missing = 1; }, false},
      {"an unreadable sidecar", [](CheckRecord& c) { c.sidecars_unreadable = 1; }, false},
  };
  for (const Case& c : cases) {
    CheckRecord record;
    c.set(record);
    EXPECT_EQ(record.clean(), c.clean) << c.what;
  }
}

// The period counts from the last check, or from the first run of an archive
// never checked; an index without runs has nothing to check.
TEST_F(CheckHistoryTest, ACheckIsDueAPeriodAfterTheLastOrAfterTheFirstRun) {
  // Day 1000 (86,400,000 s) leaves room for every case's times to stay above zero.
  const std::int64_t now = 1000 * kDay;
  struct Case {
    const char* what;
    std::optional<std::int64_t> first_run;
    std::optional<std::int64_t> last_check;
    bool due;
  };
  // With a period of 28, a first run 27 days back is not due yet but one exactly 28 days back is,
  // so an age equal to the period counts as due.
  const Case cases[] = {
      {"no run, no check", std::nullopt, std::nullopt, false},
      {"first run 27 days ago, never checked", now - 27 * kDay, std::nullopt, false},
      {"first run 28 days ago, never checked", now - 28 * kDay, std::nullopt, true},
      {"checked 3 days ago", now - 100 * kDay, now - 3 * kDay, false},
      {"checked 28 days ago", now - 100 * kDay, now - 28 * kDay, true},
  };
  for (const Case& c : cases) {
    // Removing the archive folder lets each case start from an empty index, without the runs and
    // checks of the case before.
    fs::remove_all(ArchiveIndex::archive_folder(folder_));
    ArchiveIndex index(folder_, Access::Write);
    if (c.first_run) add_run(index, *c.first_run, RunOutcome::Finished, 0);
    if (c.last_check) index.add_check(check(*c.last_check, 0));
    EXPECT_EQ(pixhoard::check_due(index, now, 28), c.due) << c.what;
  }
}

// Of these runs only the one at 100 is Finished with no failures; first_run and last_run ignore
// the outcome, giving 100 and 400.
TEST_F(CheckHistoryTest, TheLastCompleteRunIsTheLastFinishedWithoutFailures) {
  ArchiveIndex index(folder_, Access::Write);
  EXPECT_FALSE(index.last_complete_run());
  add_run(index, 100, RunOutcome::Finished, 0);
  add_run(index, 200, RunOutcome::Finished, 2);
  add_run(index, 300, RunOutcome::Stopped, 0);
  add_run(index, 400, RunOutcome::Failed, 0);
  ASSERT_TRUE(index.last_complete_run());
  EXPECT_EQ(index.last_complete_run()->started, 100);
  EXPECT_EQ(index.first_run()->started, 100);
  EXPECT_EQ(index.last_run()->started, 400);
}

// record_check_when_free gives an empty string when the check was recorded and a reason when it
// was not.
TEST_F(CheckHistoryTest, ACheckIsRecordedOnlyWhereAnIndexIsAndNoRunHoldsTheFolder) {
  // No index: none is made for the sake of a check.
  EXPECT_NE(pixhoard::record_check_when_free(folder_, check(100, 0)), "");
  EXPECT_FALSE(fs::exists(ArchiveIndex::archive_folder(folder_)));

  { ArchiveIndex made(folder_, Access::Write); }
  {
    // An index held open for writing stands for a run in progress: the check is refused and
    // nothing is written.
    ArchiveIndex run(folder_, Access::Write);
    const std::string why = pixhoard::record_check_when_free(folder_, check(200, 0));
    EXPECT_NE(why, "");
    EXPECT_FALSE(run.last_check());
  }
  // With the writer closed, the same call succeeds and the record reads back with damaged equal to
  // 1.
  EXPECT_EQ(pixhoard::record_check_when_free(folder_, check(300, 1)), "");
  ArchiveIndex index(folder_, Access::Read);
  ASSERT_TRUE(index.last_check());
  EXPECT_EQ(index.last_check()->started, 300);
  EXPECT_EQ(index.last_check()->damaged, 1);
}

// An index of the version before has no checks yet: opening it adds the table
// and keeps the runs.
TEST_F(CheckHistoryTest, AnIndexFromBeforeChecksGainsAnEmptyHistory) {
  {
    ArchiveIndex index(folder_, Access::Write);
    add_run(index, 100, RunOutcome::Finished, 0);
  }
  // SQL run straight on the database removes this version's tables and columns and sets
  // user_version to 2, so the file looks like an index of the version before.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(ArchiveIndex::database_path(folder_).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "DROP TABLE album_moves; DROP INDEX run_failures_by_image; "
                         "ALTER TABLE runs DROP COLUMN not_tried; ALTER TABLE albums DROP COLUMN gone_since; "
                         "DROP TABLE checks; DROP TABLE archive; PRAGMA user_version=2",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  // Opening for writing brings the schema up to kSchemaVersion with an empty checks table, while
  // the run at 100 is kept.
  ArchiveIndex index(folder_, Access::Write);
  EXPECT_EQ(index.schema_version(), ArchiveIndex::kSchemaVersion);
  EXPECT_FALSE(index.last_check());
  EXPECT_EQ(index.first_run()->started, 100);
  index.add_check(check(500, 0));
  EXPECT_EQ(index.last_check()->started, 500);
}

}  // namespace
}  // namespace archive_test
