#pragma once
// The archive index's tables, version by version: each migration takes the
// database from user_version N-1 to N in one transaction.

namespace pixhoard {

class SqliteDatabase;

// Brings the database to the newest version this program knows. Throws
// ArchiveIndexError for a database from a newer program, which is left alone.
void migrate_index(SqliteDatabase& db, const char* path);
// Throws that ArchiveIndexError when `version` is newer than this program knows.
void refuse_newer_index(int version, const char* path);

}  // namespace pixhoard
