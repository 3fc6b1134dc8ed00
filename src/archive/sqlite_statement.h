#pragma once
// One prepared SQLite statement, finalized when it goes. Values are bound by
// position (from 1), never spliced into the SQL text.

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace pixhoard {

class SqliteStatement {
 public:
  // Throws ArchiveIndexError when the SQL does not compile.
  SqliteStatement(sqlite3* db, const std::string& sql);
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&&) = delete;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  SqliteStatement& bind(int index, const std::string& value);
  SqliteStatement& bind(int index, std::int64_t value);
  SqliteStatement& bind(int index, const std::optional<std::int64_t>& value);  // NULL when absent
  SqliteStatement& bind_null(int index);

  // True while a row is there to read; false when done. Throws ArchiveIndexError.
  bool step();
  // Steps to the end, for statements that return no rows.
  void run();
  void reset();

  std::string text(int column) const;  // "" for NULL
  std::int64_t integer(int column) const;
  std::optional<std::int64_t> optional_integer(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace pixhoard
