#pragma once
// What an SQLite failure means for the user: a damaged index, a full disk
// (said as such, with the folder), or another fault in SQLite's own words.

#include <string>

struct sqlite3;

namespace pixhoard {

// Throws ArchiveDamaged for a file that is no sound database, ArchiveIndexError
// otherwise. `code` is SQLite's result; `what` ends "The archive index ... ".
[[noreturn]] void throw_sqlite_error(sqlite3* db, int code, const std::string& path,
                                     const std::string& what);

}  // namespace pixhoard
