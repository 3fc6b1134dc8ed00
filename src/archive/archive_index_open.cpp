// Opening the archive index: a read that never writes, and a run's opening
// that takes the folder's lock, heals a damaged index and brings an older one
// up to date.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include "archive/archive_index.h"
#include "archive/archive_lock.h"
#include "archive/damaged_index.h"
#include "archive/index_schema.h"
#include "archive/sqlite_database.h"

namespace pixhoard {
namespace {

// Whether the output folder holds anything besides the archive's own folder.
bool holds_files(const std::string& output_folder) {
  DIR* dir = ::opendir(output_folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != ".pixhoard") {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

const char kRebuildAdvice[] =
    "A fetch into the folder builds a new index from the files there, checking each by its size and "
    "MD5, without fetching it again.";

std::string no_index_text(const std::string& output_folder, const std::string& path) {
  if (!holds_files(output_folder)) {
    return "There is no archive in \"" + output_folder +
           "\": no backup has been made there, or the disk or share that holds it is not mounted.";
  }
  return "\"" + output_folder + "\" holds files but no archive index (" + path + "). " +
         kRebuildAdvice;
}

std::string empty_index_text(const std::string& output_folder, const std::string& path) {
  return "The archive index \"" + path + "\" is empty (0 bytes): it records nothing" +
         (holds_files(output_folder) ? " of the files in \"" + output_folder + "\". " + kRebuildAdvice
                                     : ", and \"" + output_folder + "\" holds no files.");
}

// What a later opening compares to tell whether anything has written the index
// file since a run closed it: its size, modification and change times, inode
// and device.
std::string file_identity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return {};
  return std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ctim.tv_sec) + "." +
         std::to_string(info.st_ctim.tv_nsec) + " " + std::to_string(info.st_ino) + " " +
         std::to_string(info.st_dev) + "\n";
}

// The note a run leaves beside the index once it has closed it whole.
std::string closed_note_path(const std::string& index_path) { return index_path + ".closed"; }

std::string read_small_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string text(256, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

void remove_if_there(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    // Left as it is: the next run finds an empty or damaged index and says so.
  }
}

// Waits until the file's bytes, or a folder's entries, are on disk. A file
// system that has no such wait (some shares say EINVAL) is let be: nothing
// more can be done there.
void make_durable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw ArchiveIndexError("Cannot open \"" + path + "\": " + std::strerror(errno));
  }
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!synced && error != EINVAL && error != ENOTSUP && error != ENOSYS) {
    throw ArchiveIndexError("Cannot write \"" + path + "\" to the disk: " + std::strerror(error));
  }
}

}  // namespace

ArchiveIndex::ArchiveIndex(const std::string& output_folder, Access access)
    : output_folder_(output_folder) {
  const std::string path = database_path(output_folder);
  if (access == Access::Read) {
    open_for_reading(path);
    read_album_moves();
  } else {
    open_for_writing(path);
    settle_album_moves();
  }
}

namespace {

struct BegunMove {
  std::string key;
  std::string from;
  std::string to;
};

std::vector<BegunMove> begun_moves(SqliteDatabase& db) {
  std::vector<BegunMove> moves;
  SqliteStatement rows = db.prepare("SELECT album_key, from_path, to_path FROM album_moves");
  while (rows.step()) moves.push_back({rows.text(0), rows.text(1), rows.text(2)});
  return moves;
}

bool present(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool is_folder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// A move is made when the new folder is there and the old one is not; the
// rename is one step, so anything else means it was not made.
void ArchiveIndex::settle_album_moves() {
  for (const BegunMove& move : begun_moves(*db_)) {
    if (is_folder(full_path(move.to)) && !present(full_path(move.from))) {
      move_album(move.key, move.to);
    } else {
      cancel_album_move(move.key);
    }
  }
}

void ArchiveIndex::read_album_moves() {
  if (version_ < kMovesVersion) return;
  for (const BegunMove& move : begun_moves(*db_)) {
    if (is_folder(full_path(move.to)) && !present(full_path(move.from))) {
      moved_on_disk_.emplace_back(move.from, move.to);
    }
  }
}

void ArchiveIndex::open_for_reading(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw ArchiveMissing(no_index_text(output_folder_, path));
  }
  if (info.st_size == 0) throw ArchiveMissing(empty_index_text(output_folder_, path));
  try {
    db_ = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::ReadOnly);
    version_ = db_->user_version();
    refuse_newer_index(version_, path.c_str());
    const std::string finding = db_->quick_check();
    if (!finding.empty()) throw ArchiveDamaged("The archive index \"" + path + "\" is damaged: " + finding + ".");
    if (version_ == 0 || !db_->has_table("runs")) {
      throw ArchiveDamaged("The archive index \"" + path + "\" holds no archive's tables.");
    }
  } catch (const ArchiveDamaged& damage) {
    db_.reset();
    throw ArchiveDamaged(std::string(damage.what()) +
                         " A fetch into the folder moves it aside (it is kept there) and builds a new "
                         "index from the files, checking each by its size and MD5, without fetching it again.");
  }
}

void ArchiveIndex::open_for_writing(const std::string& path) {
  const std::string folder = archive_folder(output_folder_);
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    throw ArchiveIndexError("Cannot create the archive folder \"" + folder +
                            "\": " + std::strerror(errno));
  }
  // The folder's name reaches the disk before anything in it counts: a run
  // remembers the archive for the folder only once its index is there for good.
  make_durable(output_folder_);
  lock_ = std::make_unique<ArchiveLock>(folder + "/lock", output_folder_);
  struct stat info {};
  const bool existed = ::stat(path.c_str(), &info) == 0;
  // The full check reads every page of the index, a second or more at a
  // million images: it is left out when the file is as the last run closed it
  // (a run killed, a copy, a restore or any other writer changes that, and
  // status and verify always check). The note goes before anything is written.
  const std::string identity = file_identity(path);
  const bool untouched = existed && !identity.empty() &&
                         read_small_file(closed_note_path(path)) == identity;
  remove_if_there(closed_note_path(path));
  // Opens, checks and migrates; ArchiveDamaged when the file is no sound index.
  const auto open_sound = [&](bool check) {
    if (check && S_ISREG(info.st_mode) && info.st_size == 0) {
      throw ArchiveDamaged("The archive index \"" + path + "\" is empty (0 bytes).");
    }
    db_ = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::Create, !lock_->share().empty());
    if (check) {
      const std::string finding = db_->quick_check();
      if (!finding.empty()) throw ArchiveDamaged("The archive index \"" + path + "\" is damaged: " + finding + ".");
    }
    migrate_index(*db_, path.c_str());
    version_ = db_->user_version();
    // The index's name is on disk before the caller remembers the archive by
    // it; its records (the archive's ID) are, each commit being synced. The
    // file itself is not opened here: closing a second descriptor of it would
    // drop SQLite's locks on it.
    make_durable(folder);
  };
  const auto forget_new_file = [&] {
    db_.reset();
    // A file this opening made and could not finish would read as an empty index next time.
    for (const char* suffix : {"-wal", "-shm", ""}) remove_if_there(path + suffix);
  };
  try {
    open_sound(existed && !untouched);
    return;
  } catch (const ArchiveDamaged& damage) {
    db_.reset();
    const std::string aside = move_damaged_index_aside(path, static_cast<std::int64_t>(std::time(nullptr)));
    damage_notice_ = std::string(damage.what()) + " It has been moved aside to \"" + aside +
                     "\" and a new index is built from the files in the folder: each file there is "
                     "checked by its size and MD5 and kept without being fetched again. The record "
                     "of earlier runs and of photos gone from the service stays in the file moved aside.";
  } catch (const ArchiveIndexError&) {
    if (existed) {
      db_.reset();
    } else {
      forget_new_file();
    }
    throw;
  }
  try {
    open_sound(false);
  } catch (const ArchiveIndexError&) {
    forget_new_file();
    throw;
  }
}

void ArchiveIndex::close_database() {
  if (db_ && lock_) {
    const std::string path = database_path(output_folder_);
    db_.reset();
    // A -wal left behind holds what the file does not: no note then. A note
    // cut short by a crash or a full disk matches nothing: the next run checks.
    const std::string identity = file_identity(path);
    if (!identity.empty() && ::access((path + "-wal").c_str(), F_OK) != 0) {
      std::ofstream(closed_note_path(path), std::ios::binary | std::ios::trunc) << identity;
    }
  }
  db_.reset();
  lock_.reset();
}

}  // namespace pixhoard
