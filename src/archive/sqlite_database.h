#pragma once
// One SQLite connection, closed when it goes. Written to: WAL, foreign keys
// on, a busy wait for a reader that meets a writer's checkpoint. Read only:
// never a byte written, nor a file made beside the database.

#include <string>

#include "archive/sqlite_statement.h"

struct sqlite3;

namespace pixhoard {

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
  sqlite3* db_ = nullptr;
  std::string path_;
};

}  // namespace pixhoard
