/*
 * Wraps one prepared SQLite statement. The binders return the statement so calls can chain, step
 * and run drive it, and the column readers read the current row. Every failure goes through
 * throw_sqlite_error with the connection's main file name, so a damaged file, a full disk or
 * another fault is told as the archive index's error.
 */
#include "archive/sqlite_statement.h"

#include <sqlite3.h>

#include <utility>

#include "archive/archive_index.h"
#include "archive/sqlite_error.h"

namespace pixhoard {
namespace {

// The file name comes from the connection itself, or is empty when SQLite gives none, so callers
// need only pass the handle.
[[noreturn]] void fail(sqlite3* db, int code, const std::string& what) {
  const char* path = sqlite3_db_filename(db, "main");
  throw_sqlite_error(db, code, path ? path : "", what);
}

// The extended code is passed on, and throw_sqlite_error keeps only its low byte, so
// SQLITE_IOERR_WRITE still counts as an I/O error.
[[noreturn]] void fail(sqlite3* db, const std::string& what) { fail(db, sqlite3_extended_errcode(db), what); }

}  // namespace

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) : db_(db) {
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    fail(db_, "cannot be read");
  }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

// The moved-from statement is left null, so its destructor finalizes nothing and only one object
// owns the handle.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

SqliteStatement& SqliteStatement::bind(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` may go away before the statement is
  // stepped.
  if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    fail(db_, "cannot be written");
  }
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "cannot be written");
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind_null(index);
}

SqliteStatement& SqliteStatement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "cannot be written");
  return *this;
}

bool SqliteStatement::step() {
  const int result = sqlite3_step(stmt_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  // The connection's message outlives the reset; the reset's code may not be the step's.
  try {
    fail(db_, result, "cannot be used");
  } catch (...) {
    sqlite3_reset(stmt_);
    throw;
  }
}

void SqliteStatement::run() {
  while (step()) {
  }
}

void SqliteStatement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::string SqliteStatement::text(int column) const {
  const auto* bytes = sqlite3_column_text(stmt_, column);
  if (!bytes) return {};
  // The length comes from column_bytes, read after column_text, so a value holding a zero byte is
  // kept whole.
  return std::string(reinterpret_cast<const char*>(bytes),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t SqliteStatement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::optional<std::int64_t> SqliteStatement::optional_integer(int column) const {
  if (is_null(column)) return std::nullopt;
  return integer(column);
}

bool SqliteStatement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

}  // namespace pixhoard
