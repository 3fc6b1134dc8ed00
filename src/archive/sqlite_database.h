#pragma once
// One SQLite connection, closed when it goes. Written to: WAL, foreign keys
// on, a busy wait for a reader that meets a writer's checkpoint. Read only:
// never a byte written, nor a file made beside the database.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "archive/sqlite_statement.h"

struct sqlite3;

namespace pixhoard {

class SqliteDatabase;

// A statement of the connection's cache, lent for one use: reset and its
// bindings cleared when the use ends, so that no half-read query holds a read
// snapshot open between uses.
class CachedStatement {
 public:
  ~CachedStatement();
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;

  SqliteStatement& operator*() { return *statement_; }
  SqliteStatement* operator->() { return statement_; }
  operator SqliteStatement&() { return *statement_; }  // NOLINT: read as the statement it lends

  template <typename Value>
  SqliteStatement& bind(int index, const Value& value) {
    return statement_->bind(index, value);
  }
  bool step() { return statement_->step(); }
  void run() { statement_->run(); }
  void reset() { statement_->reset(); }
  std::string text(int column) const { return statement_->text(column); }
  std::int64_t integer(int column) const { return statement_->integer(column); }
  std::optional<std::int64_t> optional_integer(int column) const {
    return statement_->optional_integer(column);
  }

 private:
  friend class SqliteDatabase;
  CachedStatement(SqliteStatement* statement, bool* lent,
                  std::unique_ptr<SqliteStatement> own = nullptr);

  SqliteStatement* statement_;
  bool* lent_;  // the cache's mark, cleared when the use ends; null for one of its own
  std::unique_ptr<SqliteStatement> own_;
};

class SqliteDatabase {
 public:
  enum class Mode {
    Create,     // read and write; the file is made when missing
    ReadWrite,  // read and write; the file must exist
    ReadOnly,   // the file must exist
  };

  // Throws ArchiveIndexError, or ArchiveDamaged for a file that is no database.
  SqliteDatabase(const std::string& path, Mode mode);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  SqliteStatement prepare(const std::string& sql);
  // The statement for `sql`, prepared once for the connection's life and lent
  // for each use. A use of the same SQL while it is lent (a nested query)
  // gets a statement of its own. Throws ArchiveIndexError, caching nothing,
  // when the SQL does not compile.
  CachedStatement cached(const std::string& sql);
  // How many statements cached() has prepared: the cache at work.
  std::size_t statements_prepared() const { return statements_prepared_; }
  // SQL without parameters (schema, pragmas, transactions).
  void exec(const std::string& sql);
  int user_version();
  void set_user_version(int version);
  // Whether a transaction is open: SQLite ends one itself after some errors.
  bool in_transaction() const;
  // SQLite's quick check of every page: empty when sound, else its first finding.
  std::string quick_check();
  bool has_table(const std::string& name);

 private:
  struct Cached {
    std::unique_ptr<SqliteStatement> statement;
    bool lent = false;
  };

  sqlite3* db_ = nullptr;
  std::string path_;
  std::unordered_map<std::string, Cached> cache_;
  std::size_t statements_prepared_ = 0;
};

}  // namespace pixhoard
