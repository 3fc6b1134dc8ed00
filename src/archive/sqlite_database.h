#pragma once
// One SQLite connection, closed when it goes: WAL (on a share, a rollback
// journal with the file held exclusively), foreign keys on, a busy wait for a
// reader that meets a writer's checkpoint.

#include <string>

#include "archive/sqlite_statement.h"

struct sqlite3;

namespace pixhoard {

class SqliteDatabase {
 public:
  // `create`: make the file when missing. `on_share`: the file is on a network
  // or FUSE share, where WAL's shared memory holds on one computer only: a
  // writer (`create`, under the run's lock across computers) turns it to a
  // rollback journal and holds the file until it closes; a reader keeps the
  // journal it finds. Throws ArchiveIndexError.
  SqliteDatabase(const std::string& path, bool create, bool on_share = false);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  SqliteStatement prepare(const std::string& sql);
  // SQL without parameters (schema, pragmas, transactions).
  void exec(const std::string& sql);
  int user_version();
  void set_user_version(int version);

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
};

}  // namespace pixhoard
