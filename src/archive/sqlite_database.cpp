#include "archive/sqlite_database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "archive/archive_index.h"
#include "archive/sqlite_error.h"

namespace pixhoard {
namespace {

// "file:" URI of a path: everything but unreserved characters and slashes escaped.
std::string file_uri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xf];
    }
  }
  return uri;
}

bool file_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// A reader of a WAL database makes its -wal and -shm files when they are
// missing, and cannot where the folder is read-only or the disk full. With
// no -wal there is nothing beyond the main file to read: it is read as an
// unchanging file. With one (a run is writing, or was killed) SQLite reads it.
std::string read_only_uri(const std::string& path) {
  return file_uri(path) + (file_exists(path + "-wal") ? "?mode=ro" : "?mode=ro&immutable=1");
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path, Mode mode) : path_(path) {
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  std::string name = path;
  if (mode == Mode::ReadOnly) {
    flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    name = read_only_uri(path);
  } else {
    flags |= SQLITE_OPEN_READWRITE | (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0);
  }
  const int opened = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
  if (opened != SQLITE_OK) {
    sqlite3* failed = db_;
    db_ = nullptr;
    try {
      throw_sqlite_error(failed, opened, path, "cannot be opened");
    } catch (...) {
      sqlite3_close(failed);
      throw;
    }
  }
  try {
    sqlite3_busy_timeout(db_, 5000);
    if (mode != Mode::ReadOnly) {
      exec("PRAGMA journal_mode=WAL");
      // A commit reaches the disk before the run goes on: the index must never
      // lose a record of a file it has been told is there, nor claim one that is not.
      exec("PRAGMA synchronous=FULL");
    }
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
  const int result = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  sqlite3_free(error);
  if (result != SQLITE_OK) throw_sqlite_error(db_, result, path_, "cannot be used");
}

int SqliteDatabase::user_version() {
  SqliteStatement statement = prepare("PRAGMA user_version");
  return statement.step() ? static_cast<int>(statement.integer(0)) : 0;
}

void SqliteDatabase::set_user_version(int version) {
  // A pragma takes no bound parameter; the value is a number of our own.
  exec("PRAGMA user_version=" + std::to_string(version));
}

bool SqliteDatabase::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::string SqliteDatabase::quick_check() {
  SqliteStatement statement = prepare("PRAGMA quick_check(1)");
  const std::string finding = statement.step() ? statement.text(0) : "no answer";
  return finding == "ok" ? std::string() : finding;
}

bool SqliteDatabase::has_table(const std::string& name) {
  return prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1").bind(1, name).step();
}

}  // namespace pixhoard
