/*
 * Keeps the archive's index in an SQLite database at .pixhoard/index.db below the output folder:
 * albums, images, runs and their failures, checks, sidecars and sidecar notices. Each public
 * method holds mutex_ for its whole call, either by a lock_guard or through a Transaction. Each
 * reaches the connection only through db(), which throws once the index is closed. Changes that
 * take several statements run inside a Transaction, a savepoint undone when it is destroyed
 * uncommitted, so they land together or not at all. Rows come back through the read_ helpers,
 * which read columns by position in the order of the lists they are selected with. Reads of tables
 * an older schema lacks are gated on version_.
 */
#include "archive/archive_index.h"

#include <sys/stat.h>


#include "archive/archive_lock.h"
#include "archive/sqlite_database.h"

namespace pixhoard {
namespace {

// Column order here is the order read_album reads by position; a column added or moved needs the
// same change there and in the ?1 to ?9 numbering of put_album.
constexpr char kAlbumColumns[] =
    "key, name, service_path, local_path, last_updated, images_last_updated, image_count, "
    "listed_at, sidecars_written";
// Positions 0 to 9 here are what read_image reads and what ?1 to ?10 in put_image bind, in this
// same order.
constexpr char kImageColumns[] =
    "album_key, key, service_name, local_path, size, md5, taken, first_stored, last_seen, "
    "gone_since";
// read_run reads these by position; not_tried is left out of the list and has its own query.
constexpr char kRunColumns[] =
    "id, started, ended, outcome, full, stored, skipped, failed, bytes, failure";
// read_check reads these by position, from 0 (id) to 10 (sidecars_unreadable).
constexpr char kCheckColumns[] =
    "id, started, ended, files, bytes, missing, damaged, sidecars, sidecars_missing, "
    "sidecars_edited, sidecars_unreadable";

// image_count (6) and listed_at (7) may be NULL and come back empty; sidecars_written (8) is
// stored as an integer, so any non-zero value reads as true.
IndexedAlbum read_album(const SqliteStatement& row) {
  return {row.text(0), row.text(1), row.text(2), row.text(3), row.text(4), row.text(5),
          row.optional_integer(6), row.optional_integer(7), row.integer(8) != 0};
}

IndexedImage read_image(const SqliteStatement& row) {
  return {row.text(0),
          row.text(1),
          row.text(2),
          row.text(3),
          row.integer(4),
          row.text(5),
          row.optional_integer(6),
          row.integer(7),
          row.integer(8),
          row.optional_integer(9)};
}

// An outcome name that run_outcome_from_name does not know reads as Running, the same as a run
// begun and never ended, whose ended is empty.
RunRecord read_run(const SqliteStatement& row) {
  RunRecord run;
  run.id = row.integer(0);
  run.started = row.integer(1);
  run.ended = row.optional_integer(2);
  run.outcome = run_outcome_from_name(row.text(3)).value_or(RunOutcome::Running);
  run.full = row.integer(4) != 0;
  run.stored = row.integer(5);
  run.skipped = row.integer(6);
  run.failed = row.integer(7);
  run.bytes = row.integer(8);
  run.failure = row.text(9);
  return run;
}

// Unlike a run, every check row has an end: add_check writes all its columns at once.
CheckRecord read_check(const SqliteStatement& row) {
  CheckRecord check;
  check.id = row.integer(0);
  check.started = row.integer(1);
  check.ended = row.integer(2);
  check.files = row.integer(3);
  check.bytes = row.integer(4);
  check.missing = row.integer(5);
  check.damaged = row.integer(6);
  check.sidecars = row.integer(7);
  check.sidecars_missing = row.integer(8);
  check.sidecars_edited = row.integer(9);
  check.sidecars_unreadable = row.integer(10);
  return check;
}

// Steps the statement to its end, one IndexedImage per row, in whatever order the query gives.
std::vector<IndexedImage> read_images(SqliteStatement& statement) {
  std::vector<IndexedImage> images;
  while (statement.step()) images.push_back(read_image(statement));
  return images;
}

// stat follows a symbolic link, so a link to a regular file counts; a folder at the path, or a
// path that cannot be reached, does not.
bool is_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string ArchiveIndex::archive_folder(const std::string& output_folder) {
  return output_folder + "/.pixhoard";
}

std::string ArchiveIndex::database_path(const std::string& output_folder) {
  return archive_folder(output_folder) + "/index.db";
}

// Only the database file itself is looked for: a lock or journals left beside it do not make an
// index exist.
bool ArchiveIndex::exists(const std::string& output_folder) {
  return is_file(database_path(output_folder));
}

ArchiveIndex::~ArchiveIndex() { close(); }

void ArchiveIndex::close() {
  // Waits on mutex_ for any call in progress before the database is closed; any call after this
  // gets db()'s error.
  const std::lock_guard lock(mutex_);
  close_database();
}

// Every statement goes through here, so a call on a closed index is an ArchiveIndexError naming
// the folder rather than a use of an empty pointer.
SqliteDatabase* ArchiveIndex::db() {
  if (!db_) throw ArchiveIndexError("The archive index of \"" + output_folder_ + "\" is closed.");
  return db_.get();
}

// The first entry of moved_on_disk_ whose folder prefixes the path, followed by a slash, rewrites
// that prefix: from "Trips" to "Trips (2)" turns "Trips/a.jpg" into output_folder/Trips (2)/a.jpg,
// while "Trips" itself and "Trips2/a.jpg" are left as they are.
std::string ArchiveIndex::full_path(const std::string& local_path) const {
  for (const auto& [from, to] : moved_on_disk_) {
    if (local_path.size() > from.size() && local_path.compare(0, from.size(), from) == 0 &&
        local_path[from.size()] == '/') {
      return output_folder_ + "/" + to + local_path.substr(from.size());
    }
  }
  return output_folder_ + "/" + local_path;
}

// Read from the open database on each call, not taken from the version_ this object keeps.
int ArchiveIndex::schema_version() {
  const std::lock_guard lock(mutex_);
  return db()->user_version();
}

// Empty when the schema predates kIdentityVersion or the archive table has no row 1;
// open_run_archive remembers nothing for an empty ID.
std::string ArchiveIndex::archive_id() {
  const std::lock_guard lock(mutex_);
  if (version_ < kIdentityVersion) return {};
  SqliteStatement row = db()->prepare("SELECT archive_id FROM archive WHERE id = 1");
  return row.step() ? row.text(0) : std::string();
}

// lock_ holds mutex_ from here until the Transaction is destroyed, so no other thread's statement
// runs inside the savepoint; code within it calls db() directly, because the public methods would
// each take mutex_ again.
ArchiveIndex::Transaction::Transaction(ArchiveIndex& index) : index_(index), lock_(index.mutex_) {
  index_.db()->exec("SAVEPOINT batch");
}

// An uncommitted batch is undone: ROLLBACK TO reverts to the savepoint but leaves it open, so
// RELEASE is needed to end it. Errors are swallowed because this may run while another exception
// unwinds.
ArchiveIndex::Transaction::~Transaction() {
  if (done_) return;
  try {
    index_.db()->exec("ROLLBACK TO batch");
    index_.db()->exec("RELEASE batch");
  } catch (...) {
    // Nothing was committed; the connection ends the transaction when it closes.
  }
}

// done_ is set only after RELEASE succeeds, so a failed release still leaves the destructor to
// roll the batch back.
void ArchiveIndex::Transaction::commit() {
  index_.db()->exec("RELEASE batch");
  done_ = true;
}

// The account is a single row with id 1: a second call replaces its protocol and user.
void ArchiveIndex::set_account(const IndexedAccount& account) {
  const std::lock_guard lock(mutex_);
  db()->cached(
         "INSERT INTO account (id, protocol, user) VALUES (1, ?1, ?2) "
         "ON CONFLICT (id) DO UPDATE SET protocol = excluded.protocol, user = excluded.user")
      .bind(1, account.protocol)
      .bind(2, account.user)
      .run();
}

// Empty until set_account has run on this index.
std::optional<IndexedAccount> ArchiveIndex::account() {
  const std::lock_guard lock(mutex_);
  CachedStatement row = db()->cached("SELECT protocol, user FROM account WHERE id = 1");
  if (!row.step()) return std::nullopt;
  return IndexedAccount{row.text(0), row.text(1)};
}

// Every column but the key is replaced by the given album's, listed_at and sidecars_written
// included, so a caller that means to keep them must pass them back.
void ArchiveIndex::put_album(const IndexedAlbum& album) {
  const std::lock_guard lock(mutex_);
  // Here and below, a statement asked for once per album or image keeps its
  // text in a static: the cache finds it by its text, made only once.
  static const std::string sql =
      std::string("INSERT INTO albums (") + kAlbumColumns +
      ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (key) DO UPDATE SET "
      "name = excluded.name, service_path = excluded.service_path, "
      "local_path = excluded.local_path, last_updated = excluded.last_updated, "
      "images_last_updated = excluded.images_last_updated, "
      "image_count = excluded.image_count, listed_at = excluded.listed_at, "
      "sidecars_written = excluded.sidecars_written";
  db()->cached(sql)
      .bind(1, album.key)
      .bind(2, album.name)
      .bind(3, album.service_path)
      .bind(4, album.local_path)
      .bind(5, album.last_updated)
      .bind(6, album.images_last_updated)
      .bind(7, album.image_count)
      .bind(8, album.listed_at)
      .bind(9, static_cast<std::int64_t>(album.sidecars_written))
      .run();
}

std::optional<IndexedAlbum> ArchiveIndex::album(const std::string& key) {
  const std::lock_guard lock(mutex_);
  static const std::string sql =
      std::string("SELECT ") + kAlbumColumns + " FROM albums WHERE key = ?1";
  CachedStatement row = db()->cached(sql);
  row.bind(1, key);
  if (!row.step()) return std::nullopt;
  return read_album(row);
}

// Sorted by local_path as text, so albums come back in folder order.
std::vector<IndexedAlbum> ArchiveIndex::albums() {
  const std::lock_guard lock(mutex_);
  CachedStatement row =
      db()->cached(std::string("SELECT ") + kAlbumColumns + " FROM albums ORDER BY local_path");
  std::vector<IndexedAlbum> albums;
  while (row.step()) albums.push_back(read_album(row));
  return albums;
}

// An empty `when` clears listed_at, which album_unchanged requires, so the album's images are
// listed again at the next run; a key with no row changes nothing.
void ArchiveIndex::set_album_listed(const std::string& key, std::optional<std::int64_t> when,
                                    bool sidecars_written) {
  const std::lock_guard lock(mutex_);
  db()->cached("UPDATE albums SET listed_at = ?2, sidecars_written = ?3 WHERE key = ?1")
      .bind(1, key)
      .bind(2, when)
      .bind(3, static_cast<std::int64_t>(sidecars_written))
      .run();
}

// True once any album row exists, gone or not; open_run_archive remembers this beside the archive
// ID.
bool ArchiveIndex::holds_album() {
  const std::lock_guard lock(mutex_);
  return db()->cached("SELECT 1 FROM albums LIMIT 1").step();
}

// The row stays until move_album or cancel_album_move deletes it for this key; an existing row it
// conflicts with is replaced rather than kept.
void ArchiveIndex::begin_album_move(const std::string& key, const std::string& from_local_path,
                                    const std::string& to_local_path) {
  const std::lock_guard lock(mutex_);
  db()->cached("INSERT OR REPLACE INTO album_moves (album_key, from_path, to_path) VALUES (?1, ?2, ?3)")
      .bind(1, key)
      .bind(2, from_local_path)
      .bind(3, to_local_path)
      .run();
}

void ArchiveIndex::cancel_album_move(const std::string& key) {
  const std::lock_guard lock(mutex_);
  db()->cached("DELETE FROM album_moves WHERE album_key = ?1").bind(1, key).run();
}

// The pending move is dropped first and stays dropped even when no album has the key, so the
// transaction is committed on that path too.
void ArchiveIndex::move_album(const std::string& key, const std::string& new_local_path) {
  Transaction transaction(*this);
  db()->cached("DELETE FROM album_moves WHERE album_key = ?1").bind(1, key).run();
  CachedStatement old_row = db()->cached("SELECT local_path FROM albums WHERE key = ?1");
  old_row.bind(1, key);
  if (!old_row.step()) {
    transaction.commit();
    return;
  }
  const std::string old_path = old_row.text(0);
  db()->cached("UPDATE albums SET local_path = ?2 WHERE key = ?1")
      .bind(1, key)
      .bind(2, new_local_path)
      .run();
  // Every file indexed under the old folder, whichever album it belongs to: a
  // file lives where its folder is.
  const std::string prefix = old_path + "/";
  // SQLite's substr counts from 1: for old folder "Trips" the prefix "Trips/" has 6 characters, so
  // ?4 = 6 matches "Trips/a.jpg" and "Trips/2019/b.jpg" but not "Trips2/c.jpg", and ?3 = 7 keeps
  // "a.jpg" after the new "Journeys/".
  for (const char* moved : {"UPDATE images SET local_path = ?2 || substr(local_path, ?3) "
                            "WHERE substr(local_path, 1, ?4) = ?1",
                            "UPDATE sidecars SET local_path = ?2 || substr(local_path, ?3) "
                            "WHERE substr(local_path, 1, ?4) = ?1",
                            "UPDATE sidecar_notices SET local_path = ?2 || substr(local_path, ?3) "
                            "WHERE substr(local_path, 1, ?4) = ?1"}) {
    db()->cached(moved)
        .bind(1, prefix)
        .bind(2, new_local_path + "/")
        .bind(3, static_cast<std::int64_t>(prefix.size() + 1))
        .bind(4, static_cast<std::int64_t>(prefix.size()))
        .run();
  }
  transaction.commit();
}

// Keyed by album and image together: the same image key in two albums is two rows, and a second
// put for one pair replaces every other column.
void ArchiveIndex::put_image(const IndexedImage& image) {
  const std::lock_guard lock(mutex_);
  static const std::string sql =
      std::string("INSERT INTO images (") + kImageColumns +
      ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
      "ON CONFLICT (album_key, key) DO UPDATE SET "
      "service_name = excluded.service_name, local_path = excluded.local_path, "
      "size = excluded.size, md5 = excluded.md5, taken = excluded.taken, "
      "first_stored = excluded.first_stored, last_seen = excluded.last_seen, "
      "gone_since = excluded.gone_since";
  db()->cached(sql)
      .bind(1, image.album_key)
      .bind(2, image.key)
      .bind(3, image.service_name)
      .bind(4, image.local_path)
      .bind(5, image.size)
      .bind(6, image.md5)
      .bind(7, image.taken)
      .bind(8, image.first_stored)
      .bind(9, image.last_seen)
      .bind(10, image.gone_since)
      .run();
}

std::optional<IndexedImage> ArchiveIndex::image(const std::string& album_key,
                                                const std::string& key) {
  const std::lock_guard lock(mutex_);
  static const std::string sql =
      std::string("SELECT ") + kImageColumns +
      " FROM images WHERE album_key = ?1 AND key = ?2";
  CachedStatement row = db()->cached(sql);
  row.bind(1, album_key).bind(2, key);
  if (!row.step()) return std::nullopt;
  return read_image(row);
}

// Where several rows share a path, LIMIT 1 without an ORDER BY returns one of them, not a chosen
// one.
std::optional<IndexedImage> ArchiveIndex::image_at(const std::string& local_path) {
  const std::lock_guard lock(mutex_);
  static const std::string sql =
      std::string("SELECT ") + kImageColumns +
      " FROM images WHERE local_path = ?1 LIMIT 1";
  CachedStatement row = db()->cached(sql);
  row.bind(1, local_path);
  if (!row.step()) return std::nullopt;
  return read_image(row);
}

std::vector<IndexedImage> ArchiveIndex::images_of(const std::string& album_key) {
  const std::lock_guard lock(mutex_);
  static const std::string sql =
      std::string("SELECT ") + kImageColumns +
      " FROM images WHERE album_key = ?1 ORDER BY local_path";
  CachedStatement rows = db()->cached(sql);
  rows.bind(1, album_key);
  return read_images(rows);
}

// Only images not marked gone, as files_present expects, and only path and size, the two things it
// compares.
std::vector<StoredFile> ArchiveIndex::files_of(const std::string& album_key) {
  const std::lock_guard lock(mutex_);
  static const std::string sql =
      "SELECT local_path, size FROM images WHERE album_key = ?1 AND gone_since IS NULL";
  CachedStatement rows = db()->cached(sql);
  rows.bind(1, album_key);
  std::vector<StoredFile> files;
  while (rows.step()) files.push_back({rows->text(0), rows->integer(1)});
  return files;
}

std::vector<IndexedImage> ArchiveIndex::images() {
  const std::lock_guard lock(mutex_);
  return read_images(
      db()->cached(std::string("SELECT ") + kImageColumns + " FROM images ORDER BY local_path"));
}

// Sorted by local_path; an image listed again leaves this list once record_listing clears its
// gone_since.
std::vector<IndexedImage> ArchiveIndex::gone_images() {
  const std::lock_guard lock(mutex_);
  return read_images(db()->cached(std::string("SELECT ") + kImageColumns +
                                  " FROM images WHERE gone_since IS NOT NULL ORDER BY local_path"));
}

// Renames an image in place: no other column changes, and no row is made when the pair is not
// indexed.
void ArchiveIndex::set_image_path(const std::string& album_key, const std::string& key,
                                  const std::string& service_name,
                                  const std::string& local_path) {
  const std::lock_guard lock(mutex_);
  db()->cached(
         "UPDATE images SET service_name = ?3, local_path = ?4 WHERE album_key = ?1 AND key = ?2")
      .bind(1, album_key)
      .bind(2, key)
      .bind(3, service_name)
      .bind(4, local_path)
      .run();
}

// The listed keys go into a temporary table so each update below is one statement, not one per
// image. Example: with a, b and c indexed and a, c and d listed, a and c get last_seen `when` and
// stop being gone, b becomes gone at `when`, and d, never put, is not added. An empty list marks
// every image of the album gone.
void ArchiveIndex::record_listing(const std::string& album_key,
                                  const std::vector<std::string>& listed_keys, std::int64_t when) {
  Transaction transaction(*this);
  // The temp table lives as long as the connection, so it is emptied before use as well as after.
  db()->exec("CREATE TEMP TABLE IF NOT EXISTS listed (key TEXT PRIMARY KEY)");
  db()->exec("DELETE FROM temp.listed");
  // OR IGNORE lets a key listed twice through once; reset() readies the statement for the next
  // key.
  CachedStatement insert = db()->cached("INSERT OR IGNORE INTO temp.listed (key) VALUES (?1)");
  for (const std::string& key : listed_keys) {
    insert.bind(1, key).run();
    insert.reset();
  }
  db()->cached(
         "UPDATE images SET last_seen = ?2, gone_since = NULL "
         "WHERE album_key = ?1 AND key IN (SELECT key FROM temp.listed)")
      .bind(1, album_key)
      .bind(2, when)
      .run();
  // Only images not already gone: one gone earlier keeps its first gone_since.
  db()->cached(
         "UPDATE images SET gone_since = ?2 WHERE album_key = ?1 AND gone_since IS NULL "
         "AND key NOT IN (SELECT key FROM temp.listed)")
      .bind(1, album_key)
      .bind(2, when)
      .run();
  db()->exec("DELETE FROM temp.listed");
  transaction.commit();
}

// Same pattern as record_listing one level up: albums missing from album_keys have their not-gone
// images marked gone, their listed_at cleared and gone_since set. Images of an album listed again
// are not revived here; record_listing does that once the album itself is listed. An empty list
// marks every album gone.
void ArchiveIndex::record_album_list(const std::vector<std::string>& album_keys,
                                     std::int64_t when) {
  Transaction transaction(*this);
  db()->exec("CREATE TEMP TABLE IF NOT EXISTS listed_albums (key TEXT PRIMARY KEY)");
  db()->exec("DELETE FROM temp.listed_albums");
  CachedStatement insert =
      db()->cached("INSERT OR IGNORE INTO temp.listed_albums (key) VALUES (?1)");
  for (const std::string& key : album_keys) {
    insert.bind(1, key).run();
    insert.reset();
  }
  // Through the albums (every image has its album's row): the images of the
  // albums still listed are not read at all, however many there are.
  db()->cached(
         "UPDATE images SET gone_since = ?1 WHERE gone_since IS NULL AND album_key IN "
         "(SELECT key FROM albums WHERE key NOT IN (SELECT key FROM temp.listed_albums))")
      .bind(1, when)
      .run();
  // Listed again some day, such an album is listed anew.
  db()->exec(
      "UPDATE albums SET listed_at = NULL WHERE key NOT IN (SELECT key FROM temp.listed_albums)");
  // An album gone settles its photos never stored; listed again, it is back.
  db()->cached(
         "UPDATE albums SET gone_since = CASE WHEN key IN (SELECT key FROM temp.listed_albums) "
         "THEN NULL ELSE COALESCE(gone_since, ?1) END")
      .bind(1, when)
      .run();
  db()->exec("DELETE FROM temp.listed_albums");
  transaction.commit();
}

// The run starts as Running, the outcome it keeps if end_run is never called for it; full is
// stored as 1 or 0.
std::int64_t ArchiveIndex::begin_run(std::int64_t started, bool full) {
  const std::lock_guard lock(mutex_);
  CachedStatement insert =
      db()->cached("INSERT INTO runs (started, outcome, full) VALUES (?1, ?2, ?3) RETURNING id");
  insert.bind(1, started).bind(2, std::string(run_outcome_name(RunOutcome::Running)));
  insert.bind(3, std::int64_t{full ? 1 : 0});
  // RETURNING gives the new id as the statement's one row; without that row there is no number to
  // hand back, so it throws.
  if (!insert.step()) throw ArchiveIndexError("The archive index gave the run no number.");
  const std::int64_t id = insert.integer(0);
  insert.run();
  return id;
}

// Only the end, outcome, counts and failure text change: started, full and not_tried stay as
// begin_run and set_not_tried left them; an unknown id changes nothing.
void ArchiveIndex::end_run(const RunRecord& run) {
  const std::lock_guard lock(mutex_);
  db()->cached(
         "UPDATE runs SET ended = ?2, outcome = ?3, stored = ?4, skipped = ?5, failed = ?6, "
         "bytes = ?7, failure = ?8 WHERE id = ?1")
      .bind(1, run.id)
      .bind(2, run.ended)
      .bind(3, std::string(run_outcome_name(run.outcome)))
      .bind(4, run.stored)
      .bind(5, run.skipped)
      .bind(6, run.failed)
      .bind(7, run.bytes)
      .bind(8, run.failure)
      .run();
}

// An empty album_key records a failure not tied to an album: failures_of returns it, not_stored
// never does.
void ArchiveIndex::add_failure(std::int64_t run_id, const RunFailure& failure) {
  const std::lock_guard lock(mutex_);
  db()->cached(
         "INSERT INTO run_failures (run_id, album_key, image_key, file, reason) "
         "VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind(1, run_id)
      .bind(2, failure.album_key)
      .bind(3, failure.image_key)
      .bind(4, failure.file)
      .bind(5, failure.reason)
      .run();
}

std::optional<RunRecord> ArchiveIndex::last_run() {
  const std::lock_guard lock(mutex_);
  CachedStatement row =
      db()->cached(std::string("SELECT ") + kRunColumns + " FROM runs ORDER BY id DESC LIMIT 1");
  if (!row.step()) return std::nullopt;
  return read_run(row);
}

// The latest run that ended Finished with no failed image; a run Finished with failures does not
// count.
std::optional<RunRecord> ArchiveIndex::last_complete_run() {
  const std::lock_guard lock(mutex_);
  CachedStatement row = db()->cached(std::string("SELECT ") + kRunColumns +
                                      " FROM runs WHERE outcome = ?1 AND failed = 0 "
                                      "ORDER BY id DESC LIMIT 1");
  row.bind(1, std::string(run_outcome_name(RunOutcome::Finished)));
  if (!row.step()) return std::nullopt;
  return read_run(row);
}

void ArchiveIndex::set_not_tried(std::int64_t run_id, std::int64_t images) {
  const std::lock_guard lock(mutex_);
  db()->cached("UPDATE runs SET not_tried = ?2 WHERE id = ?1").bind(1, run_id).bind(2, images).run();
}

// Empty as well for an unknown run, or one whose count was never set.
std::optional<std::int64_t> ArchiveIndex::not_tried(std::int64_t run_id) {
  const std::lock_guard lock(mutex_);
  // An older index read as it is never counted them.
  if (version_ < kNotStoredVersion) return std::nullopt;
  CachedStatement row = db()->cached("SELECT not_tried FROM runs WHERE id = ?1");
  row.bind(1, run_id);
  if (!row.step()) return std::nullopt;
  return row.optional_integer(0);
}

std::vector<RunFailure> ArchiveIndex::not_stored() {
  const std::lock_guard lock(mutex_);
  // A complete listing of the album since the run that failed settles the
  // photo: the run that made it stored the photo, or failed on it again (and
  // left the album unlisted), or did not find it. An older index read as it
  // is does not know the albums gone.
  const bool albums_gone_known = version_ >= kNotStoredVersion;
  // Built on each call, not kept in a static, because its text depends on version_; the cache then
  // holds at most two texts. For each album and image only the latest failure row counts, and it
  // drops out once the image has a row, or the album is gone or was listed at or after that run's
  // start. Example: a failure in a run started at 100 stays while listed_at is 90 and goes at 150;
  // one whose album has no row stays.
  const std::string sql =
      std::string(
          "SELECT f.album_key, f.image_key, f.file, f.reason FROM run_failures f "
          "JOIN runs r ON r.id = f.run_id "
          "WHERE f.album_key <> '' AND f.rowid = (SELECT MAX(g.rowid) FROM run_failures g "
          "WHERE g.album_key = f.album_key AND g.image_key = f.image_key) "
          "AND NOT EXISTS (SELECT 1 FROM images i WHERE i.album_key = f.album_key AND i.key = f.image_key) "
          "AND NOT EXISTS (SELECT 1 FROM albums a WHERE a.key = f.album_key AND (a.listed_at >= r.started") +
      (albums_gone_known ? " OR a.gone_since IS NOT NULL" : "") + ")) ORDER BY f.rowid";
  CachedStatement rows = db()->cached(sql);
  std::vector<RunFailure> failures;
  while (rows.step()) failures.push_back({rows.text(0), rows.text(1), rows.text(2), rows.text(3)});
  return failures;
}

// The lowest id: the archive's earliest recorded run.
std::optional<RunRecord> ArchiveIndex::first_run() {
  const std::lock_guard lock(mutex_);
  CachedStatement row =
      db()->cached(std::string("SELECT ") + kRunColumns + " FROM runs ORDER BY id LIMIT 1");
  if (!row.step()) return std::nullopt;
  return read_run(row);
}

// The id is left to the table; every other field of the check is written at once.
void ArchiveIndex::add_check(const CheckRecord& check) {
  const std::lock_guard lock(mutex_);
  db()->cached(
         "INSERT INTO checks (started, ended, files, bytes, missing, damaged, sidecars, "
         "sidecars_missing, sidecars_edited, sidecars_unreadable) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
      .bind(1, check.started)
      .bind(2, check.ended)
      .bind(3, check.files)
      .bind(4, check.bytes)
      .bind(5, check.missing)
      .bind(6, check.damaged)
      .bind(7, check.sidecars)
      .bind(8, check.sidecars_missing)
      .bind(9, check.sidecars_edited)
      .bind(10, check.sidecars_unreadable)
      .run();
}

std::optional<CheckRecord> ArchiveIndex::last_check() {
  const std::lock_guard lock(mutex_);
  // An older index read as it is has no record of checks: none were kept then.
  if (version_ < kChecksVersion) return std::nullopt;
  CachedStatement row = db()->cached(std::string("SELECT ") + kCheckColumns +
                                      " FROM checks ORDER BY id DESC LIMIT 1");
  if (!row.step()) return std::nullopt;
  return read_check(row);
}

// Failures with an empty album_key are included here, unlike in not_stored.
std::vector<RunFailure> ArchiveIndex::failures_of(std::int64_t run_id) {
  const std::lock_guard lock(mutex_);
  CachedStatement rows = db()->cached(
      "SELECT album_key, image_key, file, reason FROM run_failures WHERE run_id = ?1 "
      "ORDER BY rowid");
  rows.bind(1, run_id);
  std::vector<RunFailure> failures;
  while (rows.step()) {
    failures.push_back({rows.text(0), rows.text(1), rows.text(2), rows.text(3)});
  }
  return failures;
}

// Keyed by path: a second put at the same local_path replaces every other field.
void ArchiveIndex::put_sidecar(const SidecarRecord& sidecar) {
  const std::lock_guard lock(mutex_);
  db()->cached(
         "INSERT INTO sidecars (local_path, album_key, image_key, size, md5, written) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (local_path) DO UPDATE SET "
         "album_key = excluded.album_key, image_key = excluded.image_key, "
         "size = excluded.size, md5 = excluded.md5, written = excluded.written")
      .bind(1, sidecar.local_path)
      .bind(2, sidecar.album_key)
      .bind(3, sidecar.image_key)
      .bind(4, sidecar.size)
      .bind(5, sidecar.md5)
      .bind(6, sidecar.written)
      .run();
}

std::optional<SidecarRecord> ArchiveIndex::sidecar(const std::string& local_path) {
  const std::lock_guard lock(mutex_);
  CachedStatement row = db()->cached(
      "SELECT local_path, album_key, image_key, size, md5, written FROM sidecars "
      "WHERE local_path = ?1");
  row.bind(1, local_path);
  if (!row.step()) return std::nullopt;
  return SidecarRecord{row.text(0),    row.text(1), row.text(2),
                       row.integer(3), row.text(4), row.integer(5)};
}

// Sorted by local_path.
std::vector<SidecarRecord> ArchiveIndex::sidecars() {
  const std::lock_guard lock(mutex_);
  CachedStatement rows = db()->cached(
      "SELECT local_path, album_key, image_key, size, md5, written FROM sidecars "
      "ORDER BY local_path");
  std::vector<SidecarRecord> sidecars;
  while (rows.step()) {
    sidecars.push_back({rows.text(0), rows.text(1), rows.text(2), rows.integer(3), rows.text(4),
                        rows.integer(5)});
  }
  return sidecars;
}

// A notice for the same path stays; remove_sidecar_notice drops it.
void ArchiveIndex::remove_sidecar(const std::string& local_path) {
  const std::lock_guard lock(mutex_);
  db()->cached("DELETE FROM sidecars WHERE local_path = ?1").bind(1, local_path).run();
}

// A sidecar's record and its notice follow the file to its new name. Example: moving "A/x.json"
// onto "A/y.json" first drops what was kept for y, then renames x's rows, so neither table holds
// two rows for y.
void ArchiveIndex::move_sidecar(const std::string& from_local_path,
                                const std::string& to_local_path) {
  Transaction transaction(*this);
  for (const char* table : {"sidecars", "sidecar_notices"}) {
    // Whatever was recorded under the new name is not the file there now.
    db()->cached(std::string("DELETE FROM ") + table + " WHERE local_path = ?1")
        .bind(1, to_local_path)
        .run();
    db()->cached(std::string("UPDATE ") + table + " SET local_path = ?2 WHERE local_path = ?1")
        .bind(1, from_local_path)
        .bind(2, to_local_path)
        .run();
  }
  transaction.commit();
}

// One notice per path: a new one replaces the seen and wanted MD5s kept there.
void ArchiveIndex::put_sidecar_notice(const std::string& local_path,
                                      const SidecarNotice& notice) {
  const std::lock_guard lock(mutex_);
  db()->cached(
         "INSERT INTO sidecar_notices (local_path, seen_md5, wanted_md5) VALUES (?1, ?2, ?3) "
         "ON CONFLICT (local_path) DO UPDATE SET "
         "seen_md5 = excluded.seen_md5, wanted_md5 = excluded.wanted_md5")
      .bind(1, local_path)
      .bind(2, notice.seen_md5)
      .bind(3, notice.wanted_md5)
      .run();
}

std::optional<SidecarNotice> ArchiveIndex::sidecar_notice(const std::string& local_path) {
  const std::lock_guard lock(mutex_);
  CachedStatement row = db()->cached(
      "SELECT seen_md5, wanted_md5 FROM sidecar_notices WHERE local_path = ?1");
  row.bind(1, local_path);
  if (!row.step()) return std::nullopt;
  return SidecarNotice{row.text(0), row.text(1)};
}

void ArchiveIndex::remove_sidecar_notice(const std::string& local_path) {
  const std::lock_guard lock(mutex_);
  db()->cached("DELETE FROM sidecar_notices WHERE local_path = ?1").bind(1, local_path).run();
}

}  // namespace pixhoard
