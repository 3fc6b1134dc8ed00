// The output folder's lock across computers: what each state of the lock file
// leads to, that the holder keeps it fresh, and on a real FUSE share mounted
// twice (two computers on one NAS) that the second run is refused while the
// index keeps no WAL there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_index.h"
#include "archive/archive_lock.h"
#include "archive/host_lock.h"
#include "archive/shared_file_system.h"
#include "archive_files.h"
#include "share_mounts.h"

namespace pixhoard {
namespace {

using namespace std::chrono_literals;
using archive_test::read_file;
using archive_test::TempFolder;
using archive_test::write_file;
namespace fs = std::filesystem;

// Sets both access and modification time to seconds ago; a negative value puts them in the future,
// so -3600 means an hour ahead. AT_SYMLINK_NOFOLLOW ages a link itself, not its target.
void age_file(const std::string& path, std::int64_t seconds) {
  const struct timespec when[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, AT_SYMLINK_NOFOLLOW), 0);
}

// Forks a child that exits at once and reaps it, so the returned pid belongs to no running process
// unless the system hands it out again.
std::int64_t gone_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// Well-formed lock text where only host and pid vary; the start time and token are fixed.
std::string lock_naming(const std::string& host, std::int64_t pid) {
  return host_lock_text({host, pid, 1'700'000'000, "0123456789abcdef"});
}

TEST(HostLockTest, EachStateOfTheLockFile) {
  enum class Outcome { Taken, Busy, Unusable };
  struct Case {
    const char* name;
    std::function<void(const std::string& lock)> lay;  // nothing laid: no lock file
    std::int64_t age;                                   // seconds since the file was touched
    Outcome outcome;
    std::vector<std::string> told;  // in the refusal's text
  };
  // Needed by the "process is gone" case: only a lock naming this very host can be judged by
  // whether its process still lives.
  const std::string here = this_host_name();
  // With another host's lock, only its age decides: 5 seconds old is busy, an hour old or an hour
  // in the future is taken. A malformed but fresh file is also busy, and its refusal must mention
  // 90 seconds.
  const std::vector<Case> cases = {
      {"free", nullptr, 0, Outcome::Taken, {}},
      {"held by a live run on another computer",
       [](const std::string& lock) { write_file(lock, lock_naming("nas-neighbour", 4242)); }, 5,
       Outcome::Busy, {"computer nas-neighbour, process 4242", "Wait until it ends"}},
      {"left stale by another computer",
       [](const std::string& lock) { write_file(lock, lock_naming("nas-neighbour", 4242)); }, 3600,
       Outcome::Taken, {}},
      {"stamped far in the future",
       [](const std::string& lock) { write_file(lock, lock_naming("nas-neighbour", 4242)); }, -3600,
       Outcome::Taken, {}},
      {"this computer's process is gone",
       [here](const std::string& lock) { write_file(lock, lock_naming(here, gone_pid())); }, 0,
       Outcome::Taken, {}},
      {"malformed and fresh", [](const std::string& lock) { write_file(lock, "pixhoard-lock\nhost"); },
       0, Outcome::Busy, {"does not say who", "90 seconds"}},
      {"malformed and stale", [](const std::string& lock) { write_file(lock, "garbage\n"); }, 3600,
       Outcome::Taken, {}},
      {"hostile host name, fresh",
       [](const std::string& lock) {
         // A terminal escape sequence in the host name: the refusal must say it does not know who
         // holds the lock, and the control-character check below shows none of it is echoed.
         write_file(lock, "pixhoard-lock\nhost \x1b]0;owned\x07\npid 1\nstarted 1\ntoken "
                          "0123456789abcdef\n");
       },
       0, Outcome::Busy, {"does not say who"}},
      {"a megabyte of binary, fresh",
       [](const std::string& lock) {
         std::string junk(1 << 20, '\0');
         // Since 131 is odd, n * 131 taken modulo 256 visits every byte value, for example n = 1
         // gives 131 and n = 2 gives 262 - 256 = 6, so the file holds zeros and control bytes
         // throughout.
         for (std::size_t n = 0; n < junk.size(); ++n) junk[n] = static_cast<char>(n * 131);
         write_file(lock, junk);
       },
       0, Outcome::Busy, {"does not say who"}},
      {"a folder under the lock's name", [](const std::string& lock) { fs::create_directory(lock); },
       3600, Outcome::Unusable, {"is not a plain file"}},
      {"a link to another file",
       [](const std::string& lock) {
         // The target holds a well-formed lock from another host, yet the case expects Unusable,
         // so the link is refused however its target reads.
         write_file(lock + ".target", lock_naming("nas-neighbour", 1));
         fs::create_symlink(lock + ".target", lock);
       },
       3600, Outcome::Unusable, {"is not a plain file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string lock = folder.file("lock-host");
    std::string before;
    if (c.lay) {
      c.lay(lock);
      age_file(lock, c.age);
      // Read only when the lock is a plain file, not a folder or a link, so a Busy case can check
      // that the holder's bytes were left as they were.
      if (fs::is_regular_file(fs::symlink_status(lock))) before = read_file(lock);
    }
    std::string refusal;
    std::unique_ptr<HostLock> held;
    bool busy = false;
    // ArchiveBusy is caught first, so busy is set only for that type; any other ArchiveIndexError
    // just fills refusal, which Unusable then expects.
    try {
      held = std::make_unique<HostLock>(lock, "/photos");
    } catch (const ArchiveBusy& e) {
      busy = true;
      refusal = e.what();
    } catch (const ArchiveIndexError& e) {
      refusal = e.what();
    }
    switch (c.outcome) {
      case Outcome::Taken: {
        // Taken means the file was rewritten to name this host and process, holder() agrees with
        // it, and destroying the lock removes the file.
        ASSERT_TRUE(held) << refusal;
        const std::optional<HostLockHolder> holder = parse_host_lock(read_file(lock));
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->host, here);
        EXPECT_EQ(holder->pid, ::getpid());
        EXPECT_EQ(*holder, held->holder());
        held.reset();
        EXPECT_FALSE(fs::exists(fs::symlink_status(lock))) << "released at the end";
        break;
      }
      case Outcome::Busy:
        EXPECT_TRUE(busy) << refusal;
        EXPECT_NE(refusal.find("Another Pixhoard run is using the output folder \"/photos\""),
                  std::string::npos)
            << refusal;
        EXPECT_EQ(read_file(lock), before) << "the holder's lock is left as it was";
        break;
      case Outcome::Unusable:
        EXPECT_FALSE(held);
        EXPECT_FALSE(busy) << refusal;
        // The folder or link is left in place, not removed.
        EXPECT_TRUE(fs::exists(fs::symlink_status(lock)));
        break;
    }
    for (const std::string& text : c.told) {
      EXPECT_NE(refusal.find(text), std::string::npos) << refusal;
    }
    for (const char ch : refusal) {
      // The cast makes bytes of 0x80 and above pass, so only ASCII control characters below 0x20
      // fail.
      EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20) << "no control character in: " << refusal;
    }
    // Nothing left beside the lock: no clock probe, no stale copy.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename();
      // lock-host.target is allowed only because the link case lays it itself.
      EXPECT_TRUE(name == "lock-host" || name == "lock-host.target") << name;
    }
  }
}

TEST(HostLockTest, TheHolderKeepsItFresh) {
  TempFolder folder;
  const std::string lock = folder.file("lock-host");
  // The first duration is how often the refresher touches the file, as the loop's bound assumes.
  HostLock held(lock, "/photos", {100ms, 60'000ms});
  age_file(lock, 3600);
  bool fresh = false;
  // Bounded: the refresher touches it every 100 ms; 10 s is ample on a loaded machine.
  for (int round = 0; round < 200 && !fresh; ++round) {
    std::this_thread::sleep_for(50ms);
    struct stat info {};
    // The file was aged an hour after it was taken, so only a later refresh can bring its time
    // back within 60 seconds.
    fresh = ::stat(lock.c_str(), &info) == 0 && std::time(nullptr) - info.st_mtime < 60;
  }
  EXPECT_TRUE(fresh);
  // Refreshing changes only the time: the text still names this holder.
  EXPECT_EQ(parse_host_lock(read_file(lock)), held.holder());
}

TEST(HostLockTest, AnotherRunsLockIsNeitherTouchedNorRemoved) {
  TempFolder folder;
  const std::string lock = folder.file("lock-host");
  {
    HostLock held(lock, "/photos", {100ms, 60'000ms});
    // Taken over meanwhile by a run that judged it stale (this one was suspended, say).
    write_file(lock, lock_naming("nas-neighbour", 4242));
    age_file(lock, 3600);
    std::this_thread::sleep_for(400ms);
  }
  EXPECT_EQ(read_file(lock), lock_naming("nas-neighbour", 4242));
  struct stat info {};
  ASSERT_EQ(::stat(lock.c_str(), &info), 0);
  // Aged 3600 seconds; more than 3000 means nothing refreshed it during the sleep or at release.
  EXPECT_GT(std::time(nullptr) - info.st_mtime, 3000);
}

TEST(HostLockTest, SharedFileSystemsAreKnownByTheirType) {
  struct Case {
    long type;
    const char* kind;  // nullptr: local
  };
  // The first eight type numbers must map to the kind beside them; the last four must give
  // nullopt, which counts as local.
  const std::vector<Case> cases = {
      {0x6969, "NFS"},      {0xFF534D42, "CIFS"}, {0xFE534D42, "SMB2"}, {0x517B, "SMB"},
      {0x65735546, "FUSE"}, {0x5346414F, "AFS"},  {0x00C36400, "Ceph"}, {0x01021997, "9p"},
      {0xEF53, nullptr},    {0x58465342, nullptr}, {0x01021994, nullptr}, {0x9123683E, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::optional<std::string> kind = shared_file_system_type(c.type);
    if (c.kind == nullptr) {
      EXPECT_FALSE(kind);
    } else {
      // value_or("local") turns a nullopt into a readable mismatch instead of a throw.
      EXPECT_EQ(kind.value_or("local"), c.kind);
    }
  }
}

TEST(HostLockTest, OnALocalDiskOnlyTheFlockIsTaken) {
  TempFolder folder;
  if (shared_file_system(folder.path().string())) {
    // Skipped because on a share the index would also take lock-host and keep no WAL, so the
    // expectations below would not hold.
    GTEST_SKIP() << "the temporary folder is itself on a share here";
  }
  {
    ArchiveIndex index(folder.path().string(), ArchiveIndex::Access::Write);
    EXPECT_TRUE(fs::exists(folder.path() / ".pixhoard" / "lock"));
    EXPECT_FALSE(fs::exists(folder.path() / ".pixhoard" / "lock-host"));
    EXPECT_TRUE(fs::exists(folder.path() / ".pixhoard" / "index.db-wal")) << "WAL on a local disk";
    // The same process is refused: opening a second writer through the flock gives ArchiveBusy at
    // once.
    EXPECT_THROW(ArchiveIndex(folder.path().string(), ArchiveIndex::Access::Write), ArchiveBusy);
  }
  // Once the first index is destroyed, its lock is released and a new writer gets in.
  EXPECT_NO_THROW(ArchiveIndex(folder.path().string(), ArchiveIndex::Access::Write));
}

TEST(HostLockTest, TwoComputersOnOneFuseShare) {
  TempFolder folder;
  const fs::path real = folder.path() / "nas";
  fs::create_directories(real);
  const archive_test::ShareMounts mounts(real, folder.path() / "first", folder.path() / "second");
  // Skipped when the share cannot be mounted here; unavailable() holds the reason.
  if (!mounts.unavailable().empty()) GTEST_SKIP() << mounts.unavailable();
  const std::string first = (folder.path() / "first").string();
  const std::string second = (folder.path() / "second").string();
  ASSERT_EQ(shared_file_system(first).value_or("local"), "FUSE");
  {
    ArchiveIndex index(first, ArchiveIndex::Access::Write);
    // Written through the first mount, so the last lines can read it back through the second.
    index.set_account({"2", "owner"});
    // The lock across computers names this one, seen from the other mount too.
    const std::optional<HostLockHolder> holder =
        parse_host_lock(read_file(second + "/.pixhoard/lock-host"));
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->host, this_host_name());
    EXPECT_EQ(holder->pid, ::getpid());
    // The second computer's flock does not see the first one's; the lock file does.
    try {
      ArchiveIndex other(second, ArchiveIndex::Access::Write);
      ADD_FAILURE() << "the second mount's run was let in";
    } catch (const ArchiveBusy& e) {
      EXPECT_NE(std::string(e.what()).find("computer " + this_host_name() + ", process " +
                                           std::to_string(::getpid())),
                std::string::npos)
          << e.what();
    }
    // No WAL on the share: a rollback journal, the file held by its one writer.
    EXPECT_FALSE(fs::exists(real / ".pixhoard" / "index.db-wal"));
    // Neither WAL nor shared-memory file exists on the share, so nothing relies on a memory map
    // the two mounts cannot share.
    EXPECT_FALSE(fs::exists(real / ".pixhoard" / "index.db-shm"));
  }
  EXPECT_FALSE(fs::exists(real / ".pixhoard" / "lock-host")) << "released at the end";
  // Now the other computer's turn, and it reads what the first one wrote.
  ArchiveIndex index(second, ArchiveIndex::Access::Write);
  ASSERT_TRUE(index.account());
  EXPECT_EQ(index.account()->user, "owner");
  // The second mount's run now holds lock-host in the shared folder.
  EXPECT_TRUE(fs::exists(real / ".pixhoard" / "lock-host"));
}

}  // namespace
}  // namespace pixhoard
