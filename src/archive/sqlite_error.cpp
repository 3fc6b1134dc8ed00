#include "archive/sqlite_error.h"

#include <sqlite3.h>

#include <cerrno>

#include "archive/archive_index.h"

namespace pixhoard {

void throw_sqlite_error(sqlite3* db, int code, const std::string& path, const std::string& what) {
  const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  // An I/O error whose cause was no space (growing the shared-memory file, say) is a full disk too.
  const bool no_space = db && (code & 0xff) == SQLITE_IOERR && sqlite3_system_errno(db) == ENOSPC;
  switch (no_space ? SQLITE_FULL : code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      throw ArchiveDamaged("The archive index \"" + path + "\" is damaged: " + message + ".");
    case SQLITE_FULL: {
      // SQLite says "database or disk is full"; a database of ours is never full.
      const std::size_t slash = path.rfind('/');
      const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
      throw ArchiveIndexError("The disk holding \"" + folder + "\" is full: the archive index \"" +
                              path + "\" " + what + ". Free some space and run again.");
    }
    default:
      throw ArchiveIndexError("The archive index \"" + path + "\" " + what + ": " + message + ".");
  }
}

}  // namespace pixhoard
