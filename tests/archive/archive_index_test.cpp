// The archive index on its own: what it keeps across openings, the lock that
// keeps a second run out, versions it does not know, and the bookkeeping of
// listings, moves, runs and sidecars.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "archive/archive_index.h"
#include "archive/archive_lock.h"
#include "archive/sqlite_database.h"

namespace archive_test {
namespace {

namespace fs = std::filesystem;
using pixhoard::ArchiveBusy;
using pixhoard::ArchiveIndex;
using pixhoard::ArchiveIndexError;
using pixhoard::IndexedAlbum;
using pixhoard::IndexedImage;
using Access = pixhoard::ArchiveIndex::Access;

// Each test gets a fresh mkdtemp folder under /tmp to hold the archive index, and TearDown removes
// it with everything inside.
class ArchiveIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pixhoard-index-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The album name is the last component of local_path, so "Travel/Paris" gives the name "Paris".
  static IndexedAlbum album(const std::string& key, const std::string& local_path) {
    IndexedAlbum album;
    album.key = key;
    album.name = fs::path(local_path).filename().string();
    album.local_path = local_path;
    return album;
  }
  // Fixed size 10, a 32-hex-digit md5 and times of 100 let the listing tests tell a later
  // last_seen (200, 300, 400) from the stored one.
  static IndexedImage image(const std::string& album_key, const std::string& key,
                            const std::string& local_path) {
    IndexedImage image;
    image.album_key = album_key;
    image.key = key;
    image.service_name = fs::path(local_path).filename().string();
    image.local_path = local_path;
    image.size = 10;
    image.md5 = "0123456789abcdef0123456789abcdef";
    image.first_stored = 100;
    image.last_seen = 100;
    return image;
  }

  // A pragma's value read straight from the file, past the index's own code.
  int raw_pragma(const std::string& pragma) {
    // Opens the index file with SQLite directly, so the value reflects what is on disk rather than
    // what ArchiveIndex reports.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(ArchiveIndex::database_path(folder_).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    int value = -1;
    if (sqlite3_prepare_v2(db, ("PRAGMA " + pragma).c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      value = sqlite3_column_type(stmt, 0) == SQLITE_TEXT
                  ? (std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "wal")
                  : sqlite3_column_int(stmt, 0);
    }
    // Runs on every path; finalizing a null statement is harmless in SQLite.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
  }

  std::string folder_;
};

TEST_F(ArchiveIndexTest, KeepsWhatItWasToldAcrossOpenings) {
  {
    // The writer lives in its own scope, so it is closed before the file is inspected and reopened
    // for reading.
    ArchiveIndex index(folder_, Access::Write);
    index.set_account({"v2", "ann"});
    IndexedAlbum paris = album("AK1", "Travel/Paris");
    paris.service_path = "Travel";
    paris.last_updated = "2024-01-02T03:04:05+00:00";
    paris.images_last_updated = "2024-01-02T03:04:06+00:00";
    paris.image_count = 2;
    paris.listed_at = 1700000000;
    index.put_album(paris);
    IndexedImage photo = image("AK1", "IK1", "Travel/Paris/IMG_0001.JPG");
    photo.taken = 1600000000;
    index.put_image(photo);
  }
  EXPECT_TRUE(ArchiveIndex::exists(folder_));
  // The schema version and WAL mode are read from the raw file, independent of ArchiveIndex.
  EXPECT_EQ(raw_pragma("user_version"), ArchiveIndex::kSchemaVersion);
  EXPECT_EQ(raw_pragma("journal_mode"), 1) << "not in WAL mode";

  // Reopened read-only, so each value below must come from disk.
  ArchiveIndex index(folder_, Access::Read);
  ASSERT_TRUE(index.account());
  EXPECT_EQ(index.account()->user, "ann");
  const auto paris = index.album("AK1");
  ASSERT_TRUE(paris);
  EXPECT_EQ(paris->service_path, "Travel");
  EXPECT_EQ(paris->images_last_updated, "2024-01-02T03:04:06+00:00");
  EXPECT_EQ(paris->image_count, 2);
  EXPECT_EQ(paris->listed_at, 1700000000);
  const auto photo = index.image("AK1", "IK1");
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->local_path, "Travel/Paris/IMG_0001.JPG");
  EXPECT_EQ(photo->taken, 1600000000);
  EXPECT_FALSE(photo->gone_since);
  // image_at finds an image by its local path instead of by its album and image keys.
  EXPECT_EQ(index.image_at("Travel/Paris/IMG_0001.JPG")->key, "IK1");
  EXPECT_FALSE(index.image("AK1", "IK2"));
}

// Titles and names are the owner's text: quotes and SQL must come back as written.
TEST_F(ArchiveIndexTest, HostileNamesRoundTripAsWritten) {
  // Quotes, SQL text, a tab, a newline, non-ASCII letters and placeholder-like text, each used at
  // once as album key, image key and path.
  const std::string names[] = {"It's \"mine\"", "x'); DROP TABLE images; --", "Tab\there",
                               "Line\nbreak", "Ünïcødé 写真", "%s%n?1"};
  ArchiveIndex index(folder_, Access::Write);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    index.put_album(album(name, name));
    index.put_image(image(name, name, name + "/" + name));
    ASSERT_TRUE(index.album(name));
    EXPECT_EQ(index.album(name)->local_path, name);
    EXPECT_EQ(index.image(name, name)->local_path, name + "/" + name);
  }
  // One image per name, so no name overwrote or dropped another: six names, six images.
  EXPECT_EQ(index.images().size(), std::size(names));
}

TEST_F(ArchiveIndexTest, ASecondWriterIsRefusedAtOnceAndTheFirstGoesOn) {
  ArchiveIndex first(folder_, Access::Write);
  first.put_album(album("AK1", "One"));
  try {
    // The first writer is still open, so this constructor must throw ArchiveBusy at once instead
    // of waiting.
    ArchiveIndex second(folder_, Access::Write);
    FAIL() << "a second writer opened the index";
  } catch (const ArchiveBusy& busy) {
    const std::string text = busy.what();
    // The message must name the folder and the holder's process, which here is this same process.
    EXPECT_NE(text.find(folder_), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(::getpid())), std::string::npos) << text;
  }
  // The refused open must leave the first writer working.
  first.put_album(album("AK2", "Two"));
  EXPECT_EQ(first.albums().size(), 2u);
  // A reader is let in while the writer runs.
  ArchiveIndex reader(folder_, Access::Read);
  EXPECT_EQ(reader.albums().size(), 2u);
}

TEST_F(ArchiveIndexTest, TheLockGoesWithItsHolder) {
  { ArchiveIndex first(folder_, Access::Write); }
  // Destroying the first writer released the lock, so a new writer gets in.
  EXPECT_NO_THROW(ArchiveIndex second(folder_, Access::Write));
}

// Another process holds the folder: the lock is the system's, not this process's.
TEST_F(ArchiveIndexTest, AnotherProcessHoldingTheFolderIsNamed) {
  // ready lets the child tell the parent it holds the lock; release is held open by the parent,
  // and the child waits on it until the parent closes it.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    // Status 1 if the child could not open the index, so the parent's exit-status check fails.
    int status = 0;
    try {
      ArchiveIndex held(folder_, Access::Write);
      (void)!::write(ready[1], "r", 1);
      char byte;
      (void)!::read(release[0], &byte, 1);  // until the parent closes its end
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char byte = 0;
  // The parent closed its write end of ready, so if the child exits without writing, this read
  // returns 0 and the assert fails instead of hanging.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child could not open the index";
  try {
    ArchiveIndex second(folder_, Access::Write);
    ADD_FAILURE() << "opened while another process held the folder";
  } catch (const ArchiveBusy& busy) {
    // The message must name the child's pid, not this process's, so the lock records its real
    // holder.
    EXPECT_NE(std::string(busy.what()).find("process " + std::to_string(child)), std::string::npos)
        << busy.what();
  }
  ::close(release[1]);
  // Closing release made the child's read return; it leaves its scope, drops the lock and exits
  // with status 0.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
  // The lock went away with the process that held it.
  EXPECT_NO_THROW(ArchiveIndex after(folder_, Access::Write));
}

TEST_F(ArchiveIndexTest, OpeningFailuresSayWhy) {
  // With no index yet, a read throws and must not create the archive folder as a side effect.
  EXPECT_FALSE(ArchiveIndex::exists(folder_));
  EXPECT_THROW(ArchiveIndex(folder_, Access::Read), ArchiveIndexError);
  EXPECT_FALSE(fs::exists(ArchiveIndex::archive_folder(folder_))) << "reading made the folder";

  // Not an SQLite file at all: a read says so, a run moves it aside and starts anew.
  fs::create_directory(ArchiveIndex::archive_folder(folder_));
  // 4096 bytes of 'x' have no SQLite header.
  std::ofstream(ArchiveIndex::database_path(folder_)) << std::string(4096, 'x');
  // A read reports the damage as ArchiveDamaged and leaves the file alone.
  EXPECT_THROW(ArchiveIndex(folder_, Access::Read), pixhoard::ArchiveDamaged);
  // A write moves the damaged file aside, starts a new index with a 32-character archive id, and
  // reports the move through damage_notice.
  ArchiveIndex healed(folder_, Access::Write);
  EXPECT_NE(healed.damage_notice().find("is damaged"), std::string::npos) << healed.damage_notice();
  EXPECT_EQ(healed.archive_id().size(), 32u);
  std::size_t aside = 0;
  for (const auto& entry : fs::directory_iterator(ArchiveIndex::archive_folder(folder_))) {
    // rfind with position 0 tests whether the name starts with "index.damaged-"; exactly one such
    // file must exist, with all 4096 original bytes.
    if (entry.path().filename().string().rfind("index.damaged-", 0) == 0) {
      ++aside;
      EXPECT_EQ(fs::file_size(entry.path()), 4096u);
    }
  }
  EXPECT_EQ(aside, 1u);
}

TEST_F(ArchiveIndexTest, ANewerVersionIsRefusedAndLeftAlone) {
  { ArchiveIndex index(folder_, Access::Write); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(ArchiveIndex::database_path(folder_).c_str(), &db), SQLITE_OK);
  // Sets the version one past the current one directly in the file, as a newer program would leave
  // it.
  const std::string newer = "PRAGMA user_version=" + std::to_string(ArchiveIndex::kSchemaVersion + 1);
  ASSERT_EQ(sqlite3_exec(db, newer.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // Both the write and the read open must refuse with an ArchiveIndexError that mentions "newer";
  // any other exception type counts as a failure.
  for (const Access access : {Access::Write, Access::Read}) {
    try {
      ArchiveIndex index(folder_, access);
      ADD_FAILURE() << "opened an index of a newer version";
    } catch (const ArchiveIndexError& error) {
      EXPECT_NE(std::string(error.what()).find("newer"), std::string::npos) << error.what();
    } catch (...) {
      ADD_FAILURE() << "not an ArchiveIndexError";
    }
  }
  // The refusals wrote nothing: the newer version number is still there.
  EXPECT_EQ(raw_pragma("user_version"), ArchiveIndex::kSchemaVersion + 1);
}

TEST_F(ArchiveIndexTest, AListingMarksTheMissingGoneAndTheReturnedSeen) {
  ArchiveIndex index(folder_, Access::Write);
  index.put_album(album("A", "A"));
  index.put_album(album("B", "B"));
  for (const char* key : {"1", "2", "3"}) index.put_image(image("A", key, std::string("A/") + key));
  index.put_image(image("B", "1", "B/1"));

  // record_listing takes an album, the image keys the service listed, and the listing time: 1 and
  // 3 get last_seen 200, 2 gets gone_since 200, and album B is not touched.
  index.record_listing("A", {"1", "3"}, 200);
  EXPECT_EQ(index.image("A", "1")->last_seen, 200);
  EXPECT_FALSE(index.image("A", "1")->gone_since);
  EXPECT_EQ(index.image("A", "2")->gone_since, 200);
  EXPECT_EQ(index.image("A", "2")->last_seen, 100) << "the date it was last seen stays";
  EXPECT_FALSE(index.image("B", "1")->gone_since) << "another album's image is not touched";

  // Gone since the first listing that lacked it, not the latest one.
  index.record_listing("A", {"1"}, 300);
  // At 300 only 1 is listed: 2 keeps its first gone time of 200 and 3 becomes gone at 300, which
  // makes two gone images, the first of them A/2.
  EXPECT_EQ(index.image("A", "2")->gone_since, 200);
  EXPECT_EQ(index.image("A", "3")->gone_since, 300);
  ASSERT_EQ(index.gone_images().size(), 2u);
  EXPECT_EQ(index.gone_images()[0].local_path, "A/2");

  // Back on the service: no longer gone.
  index.record_listing("A", {"1", "2", "3"}, 400);
  // All three listed again at 400: none is gone, and 2's last_seen moves to 400.
  EXPECT_TRUE(index.gone_images().empty());
  EXPECT_EQ(index.image("A", "2")->last_seen, 400);
}

TEST_F(ArchiveIndexTest, MovingAnAlbumMovesThePathsBelowItOnly) {
  ArchiveIndex index(folder_, Access::Write);
  index.put_album(album("A", "Trips/Paris"));
  // "Trips/Paris 2" starts with the same text as "Trips/Paris", so moving A must match whole path
  // components, not a string prefix.
  index.put_album(album("B", "Trips/Paris 2"));
  index.put_image(image("A", "1", "Trips/Paris/a.jpg"));
  index.put_image(image("B", "2", "Trips/Paris 2/b.jpg"));
  index.put_sidecar({"Trips/Paris/a.jpg.xmp", "A", "1", 5, "ab", 100});
  index.put_sidecar_notice("Trips/Paris/a.jpg.xmp", {"cd", "ef"});
  index.put_sidecar_notice("Trips/Paris 2/b.jpg.xmp", {"12", "34"});

  // A's album path, image path, sidecar and sidecar notice all move to the new folder, and nothing
  // of B's changes.
  index.move_album("A", "Travel/France/Paris");
  EXPECT_EQ(index.album("A")->local_path, "Travel/France/Paris");
  EXPECT_EQ(index.image("A", "1")->local_path, "Travel/France/Paris/a.jpg");
  EXPECT_EQ(index.album("B")->local_path, "Trips/Paris 2");
  EXPECT_EQ(index.image("B", "2")->local_path, "Trips/Paris 2/b.jpg");
  EXPECT_TRUE(index.sidecar("Travel/France/Paris/a.jpg.xmp"));
  EXPECT_FALSE(index.sidecar("Trips/Paris/a.jpg.xmp"));
  EXPECT_EQ(index.sidecar_notice("Travel/France/Paris/a.jpg.xmp"),
            (pixhoard::SidecarNotice{"cd", "ef"}));
  EXPECT_FALSE(index.sidecar_notice("Trips/Paris/a.jpg.xmp"));
  EXPECT_TRUE(index.sidecar_notice("Trips/Paris 2/b.jpg.xmp"));
}

// An index of the first version, made from a new one: the album "A" listed at 500.
void make_first_version_index(const std::string& folder) {
  {
    // Built with the current code and closed at the end of the scope, before raw SQL strips it
    // down.
    ArchiveIndex index(folder, Access::Write);
    IndexedAlbum a;
    a.key = "A";
    a.name = "A";
    a.local_path = "A";
    index.put_album(a);
    // Album A is marked listed at 500 with sidecars; the migration test checks which of these
    // survives.
    index.set_album_listed("A", 500, true);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(ArchiveIndex::database_path(folder).c_str(), &db), SQLITE_OK);
  // Drops every table, column and index added after the first version and sets user_version to 1,
  // so the file reads as a first-version index.
  ASSERT_EQ(sqlite3_exec(db,
                         "DROP TABLE album_moves; DROP INDEX run_failures_by_image; "
                         "ALTER TABLE runs DROP COLUMN not_tried; ALTER TABLE albums DROP COLUMN gone_since; "
                         "ALTER TABLE albums DROP COLUMN sidecars_written;"
                         "DROP TABLE sidecar_notices; DROP TABLE checks; DROP TABLE archive; PRAGMA user_version=1",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Reading an earlier version's index (status, verify) reads it as it is and
// writes nothing, also while a run holds the folder; a run brings it up to date.
TEST_F(ArchiveIndexTest, ReadingAnIndexOfTheFirstVersionLeavesItAsItIs) {
  make_first_version_index(folder_);
  // An ASSERT inside the helper returns only from the helper, so the test checks for a fatal
  // failure and stops here.
  if (HasFatalFailure()) return;
  const std::string path = ArchiveIndex::database_path(folder_);
  const auto bytes = [&path] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  {
    // The lock is held as a run would hold it, to show that reading does not need the lock.
    const pixhoard::ArchiveLock held(ArchiveIndex::archive_folder(folder_) + "/lock", folder_);
    ArchiveIndex index(folder_, Access::Read);
    EXPECT_EQ(index.schema_version(), 1);
    // Tables and columns the first version lacks read as empty: no archive id, images, runs,
    // not-stored failures or not-tried count.
    EXPECT_EQ(index.archive_id(), "");
    EXPECT_TRUE(index.images().empty());
    EXPECT_FALSE(index.last_run());
    EXPECT_TRUE(index.not_stored().empty());
    EXPECT_FALSE(index.not_tried(1));
  }
  // The read must leave the file byte for byte as it was and make no WAL or shared-memory file
  // beside it.
  EXPECT_TRUE(bytes() == before) << "a read wrote the index";
  EXPECT_FALSE(fs::exists(path + "-wal")) << "a read made a journal beside the index";
  EXPECT_FALSE(fs::exists(path + "-shm"));
  EXPECT_EQ(raw_pragma("user_version"), 1);

  // Opening for write brings the index up to the current version, gives it a 32-character archive
  // id, and keeps A's listing time.
  ArchiveIndex index(folder_, Access::Write);
  EXPECT_EQ(index.schema_version(), ArchiveIndex::kSchemaVersion);
  EXPECT_EQ(index.archive_id().size(), 32u);
  ASSERT_TRUE(index.album("A"));
  EXPECT_EQ(index.album("A")->listed_at, 500);
}

// An index from before sidecars were remembered per album: every album counts
// as listed without them, so a run that keeps them lists each once more.
TEST_F(ArchiveIndexTest, AnIndexOfTheFirstVersionMigratesToAlbumsWithoutSidecars) {
  make_first_version_index(folder_);
  if (HasFatalFailure()) return;

  ArchiveIndex index(folder_, Access::Write);
  EXPECT_EQ(index.schema_version(), ArchiveIndex::kSchemaVersion);
  ASSERT_TRUE(index.album("A"));
  EXPECT_EQ(index.album("A")->listed_at, 500);
  // The sidecars_written column was dropped, so after migration A counts as listed without
  // sidecars even though it was listed with them at 500.
  EXPECT_FALSE(index.album("A")->sidecars_written);
  // A new listing with sidecars sets the flag again.
  index.set_album_listed("A", 600, true);
  EXPECT_TRUE(index.album("A")->sidecars_written);
  // The sidecar_notices table comes back empty; a notice can then be stored, read and removed.
  EXPECT_FALSE(index.sidecar_notice("A/a.jpg.xmp"));
  index.put_sidecar_notice("A/a.jpg.xmp", {"seen", "wanted"});
  EXPECT_EQ(index.sidecar_notice("A/a.jpg.xmp"), (pixhoard::SidecarNotice{"seen", "wanted"}));
  index.remove_sidecar_notice("A/a.jpg.xmp");
  EXPECT_FALSE(index.sidecar_notice("A/a.jpg.xmp"));
}

TEST_F(ArchiveIndexTest, RunsKeepTheirOutcomeCountsAndFailures) {
  ArchiveIndex index(folder_, Access::Write);
  EXPECT_FALSE(index.last_run());
  // begin_run takes a start time and whether the run is full, and returns the run's id.
  const std::int64_t first = index.begin_run(1000, false);
  pixhoard::RunRecord run;
  run.id = first;
  run.ended = 1010;
  run.outcome = pixhoard::RunOutcome::Failed;
  run.stored = 3;
  run.failed = 1;
  run.bytes = 300;
  run.failure = "Download stopped: disk full";
  index.end_run(run);
  // A failure is kept under its run's id, with album key, image key, file path and reason.
  index.add_failure(first, {"AK", "IK", "Travel/IMG_1.JPG", "disk full"});

  const std::int64_t second = index.begin_run(2000, true);
  // Ids grow, so the newer run has the larger id and last_run returns it.
  EXPECT_GT(second, first);
  const auto last = index.last_run();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->id, second);
  EXPECT_EQ(last->outcome, pixhoard::RunOutcome::Running);
  // Not yet ended, the second run reads as Running with no end time, and it has no failures of its
  // own.
  EXPECT_FALSE(last->ended) << "a run that has not ended (or was killed) has no end";
  EXPECT_TRUE(last->full);
  EXPECT_TRUE(index.failures_of(second).empty());
  const auto failures = index.failures_of(first);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].file, "Travel/IMG_1.JPG");
  EXPECT_EQ(failures[0].reason, "disk full");
}

// A photo that failed stays not stored across later runs (a repair's among
// them) until it is stored, a complete listing of its album since lacks it, or
// its album is gone; failed again, it is counted once with the latest reason.
TEST_F(ArchiveIndexTest, WhatFailedStaysNotStoredUntilStoredOrGone) {
  using Failure = pixhoard::RunFailure;
  // Each case has a name, a step applied after the later run, and the not_stored list expected
  // after it; the lambdas capture nothing, so they convert to plain function pointers.
  const struct {
    const char* name;
    void (*after)(ArchiveIndex& index, std::int64_t later_run);
    std::vector<std::string> not_stored;  // "album/image: reason"
  } cases[] = {
      {"a later run without failures (a repair)", [](ArchiveIndex&, std::int64_t) {},
       {"A/I1: refused", "B/: no image list"}},
      {"stored since", [](ArchiveIndex& index, std::int64_t) { index.put_image(image("A", "I1", "A/i1.jpg")); },
       {"B/: no image list"}},
      {"the album listed to the end since, without it",
       [](ArchiveIndex& index, std::int64_t) { index.set_album_listed("A", 2100); }, {"B/: no image list"}},
      {"a listing older than the failure", [](ArchiveIndex& index, std::int64_t) { index.set_album_listed("A", 900); },
       {"A/I1: refused", "B/: no image list"}},
      {"failed again", [](ArchiveIndex& index, std::int64_t later) {
         index.add_failure(later, Failure{"A", "I1", "A/i1.jpg", "timed out"});
       },
       {"B/: no image list", "A/I1: timed out"}},
      {"the album gone from the service",
       [](ArchiveIndex& index, std::int64_t) { index.record_album_list({"B"}, 2100); }, {"B/: no image list"}},
      {"the album gone and back", [](ArchiveIndex& index, std::int64_t) {
         index.record_album_list({"B"}, 2100);
         index.record_album_list({"A", "B"}, 2200);
       },
       {"A/I1: refused", "B/: no image list"}},
      {"the unlisted album listed since", [](ArchiveIndex& index, std::int64_t) {
         index.put_album(album("B", "B"));
         index.set_album_listed("B", 2100);
       },
       {"A/I1: refused"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder, so no case sees another's index.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ArchiveIndex index(folder_, Access::Write);
    index.put_album(album("A", "A"));
    pixhoard::RunRecord run;
    run.id = index.begin_run(1000, false);
    run.ended = 1010;
    run.outcome = pixhoard::RunOutcome::Finished;
    run.failed = 2;
    index.end_run(run);
    index.add_failure(run.id, Failure{"A", "I1", "A/i1.jpg", "refused"});
    // B is never put as an album, and its failure has no image key; it shows as "B/: no image
    // list".
    index.add_failure(run.id, Failure{"B", "", "", "no image list"});
    // A failure of the album list itself belongs to its run alone.
    index.add_failure(run.id, Failure{"", "", "album list", "cut short"});
    // The later run, 2000 to 2010, records no failures; it stands in for a repair.
    pixhoard::RunRecord later;
    later.id = index.begin_run(2000, false);
    later.ended = 2010;
    later.outcome = pixhoard::RunOutcome::Finished;
    index.end_run(later);
    // For example, set_album_listed("A", 2100) is a complete listing after the failure at
    // 1000-1010 and clears A/I1, while one at 900 predates it and does not.
    c.after(index, later.id);
    std::vector<std::string> found;
    for (const Failure& failure : index.not_stored()) {
      found.push_back(failure.album_key + "/" + failure.image_key + ": " + failure.reason);
    }
    // The album-list failure, with an empty album key, is expected in no case.
    EXPECT_EQ(found, c.not_stored);
  }
}

// A run that ended early keeps how many images it never reached; one that
// finished keeps no count.
TEST_F(ArchiveIndexTest, ARunKeepsTheImagesItNeverReached) {
  ArchiveIndex index(folder_, Access::Write);
  // Two runs are begun, but only the stopped one gets a count; the other has none, so it reads as
  // unset.
  const std::int64_t stopped = index.begin_run(1000, false);
  const std::int64_t finished = index.begin_run(2000, false);
  index.set_not_tried(stopped, 42);
  EXPECT_EQ(index.not_tried(stopped), 42);
  EXPECT_FALSE(index.not_tried(finished));
}

TEST_F(ArchiveIndexTest, ATransactionWithoutCommitLeavesNothing) {
  ArchiveIndex index(folder_, Access::Write);
  {
    // The inner commit inside an uncommitted outer transaction does not persist: when the outer
    // one is destroyed, the album and the image are both gone.
    ArchiveIndex::Transaction outer(index);
    index.put_album(album("A", "A"));
    {
      ArchiveIndex::Transaction inner(index);
      index.put_image(image("A", "1", "A/1"));
      inner.commit();
    }
  }
  EXPECT_FALSE(index.album("A"));
  EXPECT_TRUE(index.images().empty());
  {
    // A committed transaction keeps what was put inside it.
    ArchiveIndex::Transaction batch(index);
    index.put_album(album("A", "A"));
    batch.commit();
  }
  EXPECT_TRUE(index.album("A"));
}

// The connection's statement cache: one preparation for many uses, each use
// from a clean start, and a failure that leaves nothing behind.
class StatementCacheTest : public ArchiveIndexTest {
 protected:
  void SetUp() override {
    ArchiveIndexTest::SetUp();
    // A database of its own in the test folder, separate from the index, holding table t with the
    // rows 1, 2 and 3.
    db_ = std::make_unique<pixhoard::SqliteDatabase>(folder_ + "/cache.db", pixhoard::SqliteDatabase::Mode::Create);
    db_->exec("CREATE TABLE t (n INTEGER)");
    db_->exec("INSERT INTO t VALUES (1), (2), (3)");
  }
  std::unique_ptr<pixhoard::SqliteDatabase> db_;
};

TEST_F(StatementCacheTest, ASecondUsePreparesNothing) {
  const std::string sql = "SELECT n FROM t WHERE n >= ?1 ORDER BY n";
  // The same SQL text is used three times with bindings 1 to 3; each first row equals its binding,
  // while statements_prepared stays at 1.
  for (std::int64_t from = 1; from <= 3; ++from) {
    auto row = db_->cached(sql);
    row.bind(1, from);
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.integer(0), from);
  }
  EXPECT_EQ(db_->statements_prepared(), 1u);
  // A different SQL text needs a second preparation.
  db_->cached("SELECT count(*) FROM t").step();
  EXPECT_EQ(db_->statements_prepared(), 2u);
}

TEST_F(StatementCacheTest, EachUseStartsFromTheFirstRowWithNoBinding) {
  const std::string sql = "SELECT n, ?1 IS NULL FROM t ORDER BY n";
  {
    auto row = db_->cached(sql);
    // Bound to 7, "?1 IS NULL" reads 0; the use ends after two of the three rows.
    row.bind(1, std::int64_t{7});
    ASSERT_TRUE(row.step());
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.integer(0), 2);
    EXPECT_EQ(row.integer(1), 0);
  }  // left half read
  auto row = db_->cached(sql);
  ASSERT_TRUE(row.step());
  // The next use must start again at row 1 with ?1 unbound, so the second column reads 1.
  EXPECT_EQ(row.integer(0), 1) << "not reset";
  EXPECT_EQ(row.integer(1), 1) << "a binding of the last use stayed";
}

TEST_F(StatementCacheTest, ANestedUseOfTheSameSqlGetsItsOwnStatement) {
  const std::string sql = "SELECT n FROM t ORDER BY n";
  // The outer use is still open on row 1 when the same SQL is asked for again.
  auto outer = db_->cached(sql);
  ASSERT_TRUE(outer.step());
  {
    auto inner = db_->cached(sql);
    ASSERT_TRUE(inner.step());
    ASSERT_TRUE(inner.step());
    EXPECT_EQ(inner.integer(0), 2);
  }
  ASSERT_TRUE(outer.step());
  // The inner use got a separate statement, so the outer one's next row is 2, not 3.
  EXPECT_EQ(outer.integer(0), 2) << "the nested use moved the outer one";
}

TEST_F(StatementCacheTest, FailuresCacheNothingAndLeaveTheStatementUsable) {
  // SQL that fails to prepare throws every time and is not counted as prepared.
  EXPECT_THROW(db_->cached("SELECT nothing FROM nowhere"), ArchiveIndexError);
  EXPECT_THROW(db_->cached("SELECT nothing FROM nowhere"), ArchiveIndexError);
  EXPECT_EQ(db_->statements_prepared(), 0u);
  db_->exec("CREATE UNIQUE INDEX one_n ON t (n)");
  const std::string insert = "INSERT INTO t VALUES (?1)";
  // 2 is already in t, so the unique index makes this insert fail.
  EXPECT_THROW(db_->cached(insert).bind(1, std::int64_t{2}).run(), ArchiveIndexError);
  // The same cached insert works after the failure; the two preparations counted are this insert
  // and the count query.
  db_->cached(insert).bind(1, std::int64_t{9}).run();
  auto count = db_->cached("SELECT count(*) FROM t WHERE n = 9");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.integer(0), 1);
  EXPECT_EQ(db_->statements_prepared(), 2u);
}

}  // namespace
}  // namespace archive_test
