// Every state an output folder's index can be found in, against each command
// that meets it: status and verify only read (the index stays byte for byte,
// nothing is made beside it), and fetch heals what it can (a damaged index
// moved aside, a new one built by adoption) or refuses with the archive's own
// exit status.

#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

#include "archive/archive_index.h"
#include "current_api_fixture.h"
#include "fake_service_v2/image_kinds.h"

namespace pixhoard::cli_test {
namespace {

using fake_v2::image;

const std::string kA = image_bytes(21, 30'000);
const std::string kB = image_bytes(22, 9'000);
const fs::path kAlbum = "Travel/Lisbon";

enum class State {
  NoneNoFiles,      // a folder where nothing was ever fetched
  NoneBesideFiles,  // photos there, the index lost (and nothing remembered of it)
  BareMountPoint,   // the settings remember an archive there; the folder is empty
  Empty,            // index.db of 0 bytes beside the photos
  Truncated,        // cut at half
  RandomBytes,      // overwritten
  DamagedWithin,    // one page of the photos' table overwritten, the size as it was
  OlderVersion,     // as an earlier Pixhoard left it
  ReadOnly,         // .pixhoard/ cannot be written (a snapshot, a read-only disk)
  Good,
};

enum class Command { Status, Verify, Fetch };

struct Case {
  State state;
  Command command;
  int exit_status;
  const char* message;  // on standard error (or, when exit 0, on standard output)
  // Fetch only: files transferred, and whether the old index was moved aside.
  std::size_t transfers = 0;
  bool moved_aside = false;
};

std::string state_name(State state) {
  switch (state) {
    case State::NoneNoFiles: return "NoneNoFiles";
    case State::NoneBesideFiles: return "NoneBesideFiles";
    case State::BareMountPoint: return "BareMountPoint";
    case State::Empty: return "Empty";
    case State::Truncated: return "Truncated";
    case State::RandomBytes: return "RandomBytes";
    case State::DamagedWithin: return "DamagedWithin";
    case State::OlderVersion: return "OlderVersion";
    case State::ReadOnly: return "ReadOnly";
    case State::Good: return "Good";
  }
  return "?";
}

const char* command_name(Command command) {
  switch (command) {
    case Command::Status: return "status";
    case Command::Verify: return "verify";
    case Command::Fetch: return "fetch";
  }
  return "?";
}

constexpr const char* kNoArchive = "There is no archive in";
constexpr const char* kNoIndex = "holds files but no archive index";
constexpr const char* kEmpty = "is empty (0 bytes)";
constexpr const char* kDamaged = "is damaged";
constexpr const char* kMovedAside = "It has been moved aside to";
constexpr const char* kVerified = "Verified 2 files, 39000 bytes: 0 missing, 0 damaged.";
constexpr const char* kAccount = "Account: nick (API v2)";

const Case kCases[] = {
    {State::NoneNoFiles, Command::Status, 4, kNoArchive},
    {State::NoneNoFiles, Command::Verify, 4, kNoArchive},
    {State::NoneNoFiles, Command::Fetch, 0, "", 2},
    {State::NoneBesideFiles, Command::Status, 4, kNoIndex},
    {State::NoneBesideFiles, Command::Verify, 4, kNoIndex},
    {State::NoneBesideFiles, Command::Fetch, 0, "", 0},
    {State::BareMountPoint, Command::Status, 4, kNoArchive},
    {State::BareMountPoint, Command::Verify, 4, kNoArchive},
    {State::BareMountPoint, Command::Fetch, 4, "held an archive at the last run"},
    {State::Empty, Command::Status, 4, kEmpty},
    {State::Empty, Command::Verify, 4, kEmpty},
    {State::Empty, Command::Fetch, 0, kMovedAside, 0, true},
    {State::Truncated, Command::Status, 4, kDamaged},
    {State::Truncated, Command::Verify, 4, kDamaged},
    {State::Truncated, Command::Fetch, 0, kMovedAside, 0, true},
    {State::RandomBytes, Command::Status, 4, kDamaged},
    {State::RandomBytes, Command::Verify, 4, kDamaged},
    {State::RandomBytes, Command::Fetch, 0, kMovedAside, 0, true},
    {State::DamagedWithin, Command::Status, 4, kDamaged},
    {State::DamagedWithin, Command::Verify, 4, kDamaged},
    {State::DamagedWithin, Command::Fetch, 0, kMovedAside, 0, true},
    {State::OlderVersion, Command::Status, 0, kAccount},
    {State::OlderVersion, Command::Verify, 0, kVerified},
    {State::OlderVersion, Command::Fetch, 0, "", 0},
    {State::ReadOnly, Command::Status, 0, kAccount},
    {State::ReadOnly, Command::Verify, 0, kVerified},
    {State::ReadOnly, Command::Fetch, 4, "archive's lock file"},
    {State::Good, Command::Status, 0, kAccount},
    {State::Good, Command::Verify, 0, kVerified},
    {State::Good, Command::Fetch, 0, "", 0},
};

// Each file of a folder by name, with its bytes (none when there is no folder).
std::map<std::string, std::string> files_in(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename()] = read_file(entry.path());
  return files;
}

class IndexStatesTest : public CurrentApiTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    CurrentApiTest::SetUp();
    fake_.set_account({"nick", {{"Trip", "Lisbon", "/Travel/Lisbon", {image("Ka", "a.jpg", kA), image("Kb", "b.jpg", kB)}}}});
    sign_in_directly();
  }

  void TearDown() override {
    if (mounted_) ::umount2(index_folder().c_str(), MNT_DETACH);
    if (fs::exists(index_folder())) fs::permissions(index_folder(), fs::perms::owner_all, fs::perm_options::add);
    CurrentApiTest::TearDown();
  }

  fs::path index_folder() const { return output_ / ".pixhoard"; }
  fs::path index_file() const { return index_folder() / "index.db"; }

  void forget_settings() const { fs::remove(config_folder() / "Settings.conf"); }

  // Runs a fetch to get a sound archive of the two photos, then puts the folder in `state`.
  void make(State state) {
    if (state == State::NoneNoFiles) return;
    const CliResult first = fetch({"--all"});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(fs::exists(index_file()));
    const std::string sound = read_file(index_file());
    switch (state) {
      case State::NoneBesideFiles:
        fs::remove_all(index_folder());
        forget_settings();
        break;
      case State::BareMountPoint:
        for (const auto& entry : fs::directory_iterator(output_)) fs::remove_all(entry.path());
        break;
      case State::Empty:
        std::ofstream(index_file(), std::ios::trunc);
        break;
      case State::Truncated:
        fs::resize_file(index_file(), sound.size() / 2);
        break;
      case State::RandomBytes: {
        std::mt19937 random(25);
        std::string noise(sound.size(), '\0');
        for (char& c : noise) c = static_cast<char>(random() & 0xff);
        std::ofstream(index_file(), std::ios::binary | std::ios::trunc) << noise;
        break;
      }
      case State::DamagedWithin: {
        // Only a full check finds this: the file's header and size are sound,
        // and it was closed whole by a run.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(index_file().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* row = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'images'",
                                     -1, &row, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
        const auto page = sqlite3_column_int64(row, 0);
        sqlite3_finalize(row);
        sqlite3_close(db);
        std::fstream file(index_file(), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp((page - 1) * 4096 + 8);
        std::mt19937 random(27);
        std::string noise(4000, '\0');
        for (char& c : noise) c = static_cast<char>(random() & 0xff);
        file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
        ASSERT_TRUE(file.good());
        break;
      }
      case State::OlderVersion: {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(index_file().c_str(), &db), SQLITE_OK);
        const std::string older =
            "DROP TABLE album_moves; DROP INDEX run_failures_by_image; ALTER TABLE runs DROP COLUMN not_tried; "
                "ALTER TABLE albums DROP COLUMN gone_since; DROP TABLE archive; PRAGMA user_version=" + std::to_string(ArchiveIndex::kIdentityVersion - 1);
        ASSERT_EQ(sqlite3_exec(db, older.c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
        break;
      }
      case State::ReadOnly:
        make_read_only();
        break;
      case State::NoneNoFiles:
      case State::Good:
        break;
    }
  }

  // As root a mode bit stops nothing: a read-only bind mount does.
  void make_read_only() {
    if (::geteuid() != 0) {
      fs::permissions(index_folder(), fs::perms::owner_read | fs::perms::owner_exec);
      return;
    }
    const std::string folder = index_folder().string();
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      GTEST_SKIP() << "cannot bind-mount " << folder << " read-only here: " << std::strerror(errno);
    }
    mounted_ = true;
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      GTEST_SKIP() << "cannot remount " << folder << " read-only here: " << std::strerror(errno);
    }
  }

  CliResult run_command(Command command) {
    switch (command) {
      case Command::Status: return run({"status", "-o", output_.string()});
      case Command::Verify: return run({"verify", "-o", output_.string()});
      case Command::Fetch: return fetch({"--all"});
    }
    return {};
  }

  bool mounted_ = false;
};

TEST_P(IndexStatesTest, TheCommandSaysWhatItFoundAndLeavesTheArchiveSound) {
  const Case& c = GetParam();
  make(c.state);
  if (HasFatalFailure() || IsSkipped()) return;
  const std::map<std::string, std::string> before = files_in(index_folder());
  const std::map<std::string, std::string> photos_before = files_in(output_ / kAlbum);
  fake_.clear_requests();

  const CliResult result = run_command(c.command);

  EXPECT_EQ(result.status, c.exit_status) << result.err << result.out;
  const std::string& told = c.exit_status == 0 && c.command != Command::Fetch ? result.out : result.err;
  EXPECT_NE(told.find(c.message), std::string::npos) << "wanted: " << c.message << "\n" << told;
  EXPECT_EQ(result.err.find("--help"), std::string::npos) << result.err;
  const std::map<std::string, std::string> after = files_in(index_folder());

  if (c.command != Command::Fetch || c.exit_status != 0) {
    // Nothing written, nothing made, nothing asked of the service.
    EXPECT_TRUE(after == before) << "the archive's folder changed";
    EXPECT_TRUE(files_in(output_ / kAlbum) == photos_before) << "the photos changed";
    if (c.command == Command::Fetch) {
      EXPECT_TRUE(fake_.requests().empty());
    }
    if (c.state == State::BareMountPoint || c.state == State::NoneNoFiles) {
      EXPECT_TRUE(fs::is_empty(output_)) << "something was made in the bare folder";
    }
    return;
  }

  // A fetch that went through: both photos there and recorded, each
  // transferred only when it was not there already.
  EXPECT_EQ(fake_.requests_to("/files/"), c.transfers);
  EXPECT_EQ(read_file(output_ / kAlbum / "a.jpg"), kA);
  EXPECT_EQ(read_file(output_ / kAlbum / "b.jpg"), kB);
  ArchiveIndex index(output_.string(), ArchiveIndex::Access::Read);
  EXPECT_EQ(index.schema_version(), ArchiveIndex::kSchemaVersion);
  EXPECT_EQ(index.archive_id().size(), 32u);
  EXPECT_EQ(index.images().size(), 2u);
  for (const IndexedImage& record : index.images()) {
    EXPECT_EQ(static_cast<std::size_t>(record.size), read_file(index.full_path(record.local_path)).size());
  }

  // The damaged index kept byte for byte under its dated name, told once.
  std::size_t aside = 0;
  for (const auto& [name, bytes] : after) {
    if (name.rfind("index.damaged-", 0) != 0) continue;
    ++aside;
    if (name.size() > 3 && name.substr(name.size() - 3) == ".db") {
      EXPECT_TRUE(bytes == before.at("index.db")) << name << " is not the damaged index as it was";
    }
  }
  EXPECT_EQ(aside > 0, c.moved_aside) << aside;
  if (c.moved_aside) {
    const CliResult again = fetch({"--all"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err.find(kMovedAside), std::string::npos) << "told twice: " << again.err;
  }
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  const std::string command = command_name(info.param.command);
  return state_name(info.param.state) + "_" + static_cast<char>(command[0] - 'a' + 'A') + command.substr(1);
}

INSTANTIATE_TEST_SUITE_P(Table, IndexStatesTest, ::testing::ValuesIn(kCases), case_name);

}  // namespace
}  // namespace pixhoard::cli_test

namespace pixhoard::cli_test {
namespace {

class ArchiveIdentityTest : public IndexStatesTest {
 protected:
  std::string archive_id_in(const fs::path& folder) const {
    return ArchiveIndex(folder.string(), ArchiveIndex::Access::Read).archive_id();
  }
  std::string settings_text() const { return read_file(config_folder() / "Settings.conf"); }
};

// A bare mount point is refused until the user says a new archive is wanted
// there; another archive found in the folder is simply the one remembered next.
TEST_F(ArchiveIdentityTest, ANewArchiveOnPurposeAndAnotherArchiveMountedThere) {
  ASSERT_EQ(fetch({"--all"}).status, 0);
  const std::string first = archive_id_in(output_);
  EXPECT_NE(settings_text().find(first), std::string::npos) << settings_text();

  for (const auto& entry : fs::directory_iterator(output_)) fs::remove_all(entry.path());
  const CliResult refused = fetch({"--all"});
  EXPECT_EQ(refused.status, 4);
  EXPECT_NE(refused.err.find("\"" + output_.string() + "\" held an archive"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--new-archive"), std::string::npos) << refused.err;
  EXPECT_TRUE(fs::is_empty(output_));
  // A dry run writes nothing, yet would list the whole account as new: refused alike.
  EXPECT_EQ(fetch({"--all", "--dry-run"}).status, 4);

  fake_.clear_requests();
  const CliResult fresh = fetch({"--all", "--new-archive"});
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(fake_.requests_to("/files/"), 2u);
  const std::string second = archive_id_in(output_);
  EXPECT_NE(second, first);
  EXPECT_NE(settings_text().find(second), std::string::npos) << settings_text();
  EXPECT_EQ(settings_text().find(first), std::string::npos) << settings_text();

  // Another archive in the folder's place (the other of two backup disks).
  const fs::path other = root_ / "other";
  fs::create_directories(other);
  ASSERT_EQ(run({"fetch", "--all", "-o", other.string()}).status, 0);
  const std::string third = archive_id_in(other);
  fs::remove_all(output_);
  fs::rename(other, output_);
  const CliResult mounted = fetch({"--all"});
  EXPECT_EQ(mounted.status, 0) << mounted.err;
  EXPECT_EQ(archive_id_in(output_), third);
  EXPECT_NE(settings_text().find(third), std::string::npos) << settings_text();
  EXPECT_EQ(run({"fetch", "--all", "--new-archive", "-o", output_.string()}).status, 0)
      << "--new-archive over an archive that is there changes nothing";
  EXPECT_EQ(archive_id_in(output_), third);
  EXPECT_EQ(run({"status", "--new-archive", "-o", output_.string()}).status, 2);
}

// A folder the settings remember for an archive that never recorded an album
// (its first run cut by a power cut before its index reached the disk) is
// taken up as a new archive, and the user told so, when it holds nothing but
// what such a run leaves; anything else there, or an archive known to have
// held an album, is refused as a bare mount point is.
TEST_F(ArchiveIdentityTest, AnArchiveThatNeverHeldAnAlbumIsStartedAnewOnlyInAnEmptyFolder) {
  struct Row {
    const char* what;
    const char* holds_album;  // the settings' entry; nullptr: one written before it was kept
    std::vector<const char*> left;  // files in the folder, made empty
    bool started_anew;
  };
  const Row rows[] = {
      {"an empty folder", "false", {}, true},
      {"our lock and journal", "false", {".pixhoard/lock", ".pixhoard/index.db-wal"}, true},
      {"a file of the user's", "false", {"notes.txt"}, false},
      {"an index moved aside", "false", {".pixhoard/index.db.damaged-1"}, false},
      {"an entry of an older version", nullptr, {}, false},
      {"an archive that held an album", "true", {}, false},
  };
  const std::string remembered_id = "0123456789abcdef0123456789abcdef";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(output_);
    fs::create_directories(output_);
    for (const char* name : row.left) {
      fs::create_directories((output_ / name).parent_path());
      std::ofstream(output_ / name) << "left";
    }
    fs::create_directories(config_folder());
    std::ofstream(config_folder() / "Settings.conf", std::ios::trunc)
        << "[archives]\n1\\folder=" << fs::canonical(output_).string() << "\n1\\id=" << remembered_id
        << "\n" << (row.holds_album ? std::string("1\\holds_album=") + row.holds_album + "\n" : "")
        << "size=1\n";
    const CliResult result = fetch({"--all"});
    if (row.started_anew) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_NE(result.err.find("whose first run ended before any album was recorded"), std::string::npos)
          << result.err;
      EXPECT_EQ(read_file(output_ / kAlbum / "a.jpg"), kA);
      EXPECT_EQ(settings_text().find(remembered_id), std::string::npos) << settings_text();
      EXPECT_NE(settings_text().find(archive_id_in(output_)), std::string::npos) << settings_text();
      EXPECT_NE(settings_text().find("holds_album=true"), std::string::npos) << settings_text();
    } else {
      EXPECT_EQ(result.status, 4) << result.err;
      EXPECT_NE(result.err.find("held an archive at the last run"), std::string::npos) << result.err;
      EXPECT_FALSE(fs::exists(output_ / kAlbum));
      for (const char* name : row.left) EXPECT_EQ(read_file(output_ / name), "left") << name;
    }
  }
}

// The disk fills while the index is made, or while an earlier version's is
// brought up to date: the message says so and where, a new index half made is
// not left to be taken for an empty one, and an old one stays as it was.
TEST_F(ArchiveIdentityTest, AFullDiskIsNamedAndLeavesTheIndexAsItWas) {
  const std::string folder = output_.string();
  if (::geteuid() != 0 || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "a small tmpfs needs root and mount(2) here: " << std::strerror(errno);
  }
  struct Unmount {
    std::string folder;
    ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
  } unmount{folder};
  const auto fill = [this] {
    // To the last page: tmpfs refuses a byte more.
    std::ofstream filler(output_ / "filler", std::ios::binary | std::ios::app);
    const std::string block(4096, 'f');
    for (int i = 0; i < 1000 && filler.write(block.data(), block.size()); ++i) {
    }
  };
  struct Phase {
    const char* name;
    bool older_index;  // an index from before the archive had an ID, to be brought up to date
  };
  for (const Phase phase : {Phase{"made", false}, Phase{"migrated", true}}) {
    SCOPED_TRACE(phase.name);
    for (const auto& entry : fs::directory_iterator(output_)) fs::remove_all(entry.path());
    forget_settings();
    std::string before;
    if (phase.older_index) {
      ASSERT_EQ(fetch({"--all"}).status, 0);
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(index_file().c_str(), &db), SQLITE_OK);
      const std::string older =
          "DROP TABLE album_moves; DROP INDEX run_failures_by_image; ALTER TABLE runs DROP COLUMN not_tried; "
              "ALTER TABLE albums DROP COLUMN gone_since; DROP TABLE archive; PRAGMA user_version=" + std::to_string(ArchiveIndex::kIdentityVersion - 1);
      ASSERT_EQ(sqlite3_exec(db, older.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
      before = read_file(index_file());
    }
    fill();
    fake_.clear_requests();
    const CliResult result = fetch({"--all"});
    EXPECT_EQ(result.status, 4) << result.err;
    EXPECT_NE(result.err.find("The disk holding \"" + folder + "/.pixhoard\" is full"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("cannot rollback"), std::string::npos) << result.err;
    EXPECT_TRUE(fake_.requests().empty());
    if (phase.older_index) {
      EXPECT_TRUE(read_file(index_file()) == before) << "the old index changed";
      fs::remove(output_ / "filler");
      EXPECT_EQ(run({"status", "-o", folder}).status, 0) << "the old index is still read";
    } else {
      EXPECT_FALSE(fs::exists(index_file()));
      EXPECT_FALSE(fs::exists(index_folder() / "index.db-wal"));
      EXPECT_FALSE(fs::exists(output_ / kAlbum));
    }
  }
}

}  // namespace
}  // namespace pixhoard::cli_test
