#include "archive/sqlite_database.h"

#include <sqlite3.h>

#include "archive/archive_index.h"

namespace pixhoard {

SqliteDatabase::SqliteDatabase(const std::string& path, bool create, bool on_share)
    : path_(path) {
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw ArchiveIndexError("Cannot open the archive index \"" + path + "\": " + message);
  }
  try {
    sqlite3_busy_timeout(db_, 5000);
    if (on_share && !create) {
      // A reader leaves the journal as the writer left it: WAL would need
      // shared memory that holds on one computer only.
    } else if (on_share) {
      // Exclusive first: an index left in WAL mode is then read without the
      // shared-memory file, and turned to a rollback journal. A persistent
      // journal spares the share a file made and removed at every commit
      // (half the time of each on a FUSE share).
      exec("PRAGMA locking_mode=EXCLUSIVE");
      exec("PRAGMA journal_mode=PERSIST");
    } else {
      exec("PRAGMA journal_mode=WAL");
    }
    // A commit reaches the disk before the run goes on: the index must never
    // lose a record of a file it has been told is there, nor claim one that is not.
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(db_); }

SqliteStatement SqliteDatabase::prepare(const std::string& sql) { return SqliteStatement(db_, sql); }

void SqliteDatabase::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw ArchiveIndexError("The archive index \"" + path_ + "\" cannot be used: " + message);
  }
}

int SqliteDatabase::user_version() {
  SqliteStatement statement = prepare("PRAGMA user_version");
  return statement.step() ? static_cast<int>(statement.integer(0)) : 0;
}

void SqliteDatabase::set_user_version(int version) {
  // A pragma takes no bound parameter; the value is a number of our own.
  exec("PRAGMA user_version=" + std::to_string(version));
}

}  // namespace pixhoard
