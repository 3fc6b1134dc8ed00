#include "archive/sqlite_database.h"

#include <sqlite3.h>

#include "archive/archive_index.h"

namespace pixhoard {

SqliteDatabase::SqliteDatabase(const std::string& path, bool create) : path_(path) {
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
    exec("PRAGMA journal_mode=WAL");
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

SqliteDatabase::~SqliteDatabase() {
  // A statement left unfinalized keeps the connection open.
  cache_.clear();
  sqlite3_close(db_);
}

SqliteStatement SqliteDatabase::prepare(const std::string& sql) { return SqliteStatement(db_, sql); }

CachedStatement SqliteDatabase::cached(const std::string& sql) {
  const auto found = cache_.find(sql);
  if (found != cache_.end() && !found->second.lent) {
    found->second.lent = true;
    return CachedStatement(found->second.statement.get(), &found->second.lent);
  }
  auto statement = std::make_unique<SqliteStatement>(db_, sql);
  ++statements_prepared_;
  if (found != cache_.end()) {
    SqliteStatement* own = statement.get();
    return CachedStatement(own, nullptr, std::move(statement));
  }
  Cached& entry = cache_[sql];
  entry.statement = std::move(statement);
  entry.lent = true;
  return CachedStatement(entry.statement.get(), &entry.lent);
}

CachedStatement::CachedStatement(SqliteStatement* statement, bool* lent,
                                 std::unique_ptr<SqliteStatement> own)
    : statement_(statement), lent_(lent), own_(std::move(own)) {}

CachedStatement::~CachedStatement() {
  statement_->reset();
  if (lent_) *lent_ = false;
}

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
