#include "archive/index_schema.h"

#include <iterator>
#include <string>

#include "archive/archive_index.h"
#include "archive/sqlite_database.h"

namespace pixhoard {
namespace {

// Never change a migration once released: add the next one.
const char* const kMigrations[] = {
    // 1: the account, albums, images, runs and their failures, sidecars.
    R"sql(
CREATE TABLE account (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  protocol TEXT NOT NULL,
  user TEXT NOT NULL
);
CREATE TABLE albums (
  key TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  service_path TEXT NOT NULL,
  local_path TEXT NOT NULL,
  last_updated TEXT NOT NULL DEFAULT '',
  images_last_updated TEXT NOT NULL DEFAULT '',
  image_count INTEGER,
  listed_at INTEGER
);
CREATE TABLE images (
  album_key TEXT NOT NULL REFERENCES albums(key) ON DELETE CASCADE,
  key TEXT NOT NULL,
  service_name TEXT NOT NULL,
  local_path TEXT NOT NULL,
  size INTEGER NOT NULL,
  md5 TEXT NOT NULL,
  taken INTEGER,
  first_stored INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  gone_since INTEGER,
  PRIMARY KEY (album_key, key)
);
CREATE INDEX images_by_path ON images(local_path);
CREATE TABLE runs (
  id INTEGER PRIMARY KEY,
  started INTEGER NOT NULL,
  ended INTEGER,
  outcome TEXT NOT NULL,
  full INTEGER NOT NULL,
  stored INTEGER NOT NULL DEFAULT 0,
  skipped INTEGER NOT NULL DEFAULT 0,
  failed INTEGER NOT NULL DEFAULT 0,
  bytes INTEGER NOT NULL DEFAULT 0,
  failure TEXT NOT NULL DEFAULT ''
);
CREATE TABLE run_failures (
  run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  album_key TEXT NOT NULL,
  image_key TEXT NOT NULL,
  file TEXT NOT NULL,
  reason TEXT NOT NULL
);
CREATE INDEX run_failures_by_run ON run_failures(run_id);
CREATE TABLE sidecars (
  local_path TEXT PRIMARY KEY,
  album_key TEXT NOT NULL,
  image_key TEXT NOT NULL,
  size INTEGER NOT NULL,
  md5 TEXT NOT NULL,
  written INTEGER NOT NULL
);
)sql",
    // 2: whether an album's last complete listing kept its sidecars, and the
    // edited sidecars the user has been told of.
    R"sql(
ALTER TABLE albums ADD COLUMN sidecars_written INTEGER NOT NULL DEFAULT 0;
CREATE TABLE sidecar_notices (
  local_path TEXT PRIMARY KEY,
  seen_md5 TEXT NOT NULL,
  wanted_md5 TEXT NOT NULL
);
)sql",
    // 3: every check of the archive (a verify): when it ran and what it found.
    R"sql(
CREATE TABLE checks (
  id INTEGER PRIMARY KEY,
  started INTEGER NOT NULL,
  ended INTEGER NOT NULL,
  files INTEGER NOT NULL,
  bytes INTEGER NOT NULL,
  missing INTEGER NOT NULL,
  damaged INTEGER NOT NULL,
  sidecars INTEGER NOT NULL,
  sidecars_missing INTEGER NOT NULL,
  sidecars_edited INTEGER NOT NULL,
  sidecars_unreadable INTEGER NOT NULL
);
)sql",
    // 4: the archive's identity, so that a folder that held this archive and
    // now holds none (a share not mounted) is known for what it is.
    R"sql(
CREATE TABLE archive (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  archive_id TEXT NOT NULL
);
INSERT INTO archive (id, archive_id) VALUES (1, lower(hex(randomblob(16))));
)sql",
    // 5: what the photos not stored yet need: how many images a run that
    // ended early never reached, the albums gone from the service, and the
    // failures found by photo across runs.
    R"sql(
ALTER TABLE runs ADD COLUMN not_tried INTEGER;
ALTER TABLE albums ADD COLUMN gone_since INTEGER;
CREATE INDEX run_failures_by_image ON run_failures(album_key, image_key);
)sql",
    // 6: an album folder's move, written down before the folder is renamed,
    // so that a power cut between the rename and the albums' new paths leaves
    // both names known.
    R"sql(
CREATE TABLE album_moves (
  album_key TEXT PRIMARY KEY,
  from_path TEXT NOT NULL,
  to_path TEXT NOT NULL
);
)sql",
};

static_assert(std::size(kMigrations) == ArchiveIndex::kSchemaVersion);

}  // namespace

void refuse_newer_index(int version, const char* path) {
  if (version > ArchiveIndex::kSchemaVersion) {
    throw ArchiveIndexError("The archive index \"" + std::string(path) +
                            "\" was made by a newer Pixhoard (version " + std::to_string(version) +
                            "); this one knows up to version " +
                            std::to_string(ArchiveIndex::kSchemaVersion) + ".");
  }
}

void migrate_index(SqliteDatabase& db, const char* path) {
  const int version = db.user_version();
  refuse_newer_index(version, path);
  for (int next = version + 1; next <= ArchiveIndex::kSchemaVersion; ++next) {
    db.exec("BEGIN IMMEDIATE");
    try {
      db.exec(kMigrations[next - 1]);
      db.set_user_version(next);
      db.exec("COMMIT");
    } catch (...) {
      // SQLite has rolled back already after some errors (a full disk): a
      // second rollback would only hide the cause.
      if (db.in_transaction()) {
        try {
          db.exec("ROLLBACK");
        } catch (const ArchiveIndexError&) {
          // The cause above is what the user needs to hear.
        }
      }
      throw;
    }
  }
}

}  // namespace pixhoard
