#pragma once
// The archive index: the output folder's own memory of what it holds, an
// SQLite database at <output folder>/.pixhoard/index.db. It records only what
// is already durably on disk, so every record can be checked against the bytes.
//
// One ArchiveIndex per run: opening it for writing takes the folder's lock,
// and a second run on the same folder refuses at once (ArchiveBusy). Every
// call may come from any thread; one mutex guards the one connection.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive_records.h"

namespace pixhoard {

class ArchiveLock;
class SqliteDatabase;

// The index cannot be opened, read or written; what() says why, for the user.
class ArchiveIndexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Another run holds the output folder.
class ArchiveBusy : public ArchiveIndexError {
 public:
  using ArchiveIndexError::ArchiveIndexError;
};

// The index file is there but is no sound database (not one at all, cut
// short, failing its check). A run moves it aside and builds a new one.
class ArchiveDamaged : public ArchiveIndexError {
 public:
  using ArchiveIndexError::ArchiveIndexError;
};

// Reading found no index to read: none at all, or an empty file.
class ArchiveMissing : public ArchiveIndexError {
 public:
  using ArchiveIndexError::ArchiveIndexError;
};

class ArchiveIndex {
 public:
  enum class Access {
    Write,  // takes the lock; makes the folder and the database when missing
    // No lock (a run may be writing), never a write: an older version is read
    // as it is, and a read-only folder or a full disk does not matter.
    Read,
  };

  static constexpr int kSchemaVersion = 6;
  // The first versions with the record of checks, with the archive's own ID,
  // with the images a run never reached and the albums gone, and with album
  // folders' moves written down before they are made.
  static constexpr int kChecksVersion = 3;
  static constexpr int kIdentityVersion = 4;
  static constexpr int kNotStoredVersion = 5;
  static constexpr int kMovesVersion = 6;

  // "<output>/.pixhoard" and "<output>/.pixhoard/index.db".
  static std::string archive_folder(const std::string& output_folder);
  static std::string database_path(const std::string& output_folder);
  // Whether the output folder has an index already (a folder without one is adopted).
  static bool exists(const std::string& output_folder);

  // Throws ArchiveBusy, ArchiveMissing (reading: no index, or an empty one),
  // ArchiveDamaged (reading: a damaged file), or ArchiveIndexError (a database
  // from a newer Pixhoard, a folder not writable, a full disk). Writing moves
  // a damaged index aside and starts a new one: damage_notice() says so.
  // Writing makes the archive's folder and the index durable before it
  // returns, and settles the album moves a power cut or a kill left begun:
  // each folder renamed on disk is recorded under its new name, every other
  // move forgotten (the run makes it again). Reading sees a folder renamed on
  // disk under its new name without writing anything (full_path).
  ArchiveIndex(const std::string& output_folder, Access access);
  ~ArchiveIndex();
  ArchiveIndex(const ArchiveIndex&) = delete;
  ArchiveIndex& operator=(const ArchiveIndex&) = delete;

  const std::string& output_folder() const { return output_folder_; }
  // "<output>/<local path>"; read, a path in an album folder renamed on disk
  // whose move the index has not settled yet is that in the new folder.
  std::string full_path(const std::string& local_path) const;
  int schema_version();
  // The archive's own random ID, made with its index; empty in an index
  // older than that, which only a read leaves as it is.
  std::string archive_id();
  // What the user must hear once about the index this run found damaged and
  // moved aside; empty when it was sound.
  const std::string& damage_notice() const { return damage_notice_; }
  // Closes the database and lets go of the folder's lock; every later call
  // throws ArchiveIndexError. The end of a run, before it says it has ended,
  // so that the next run may start at once.
  void close();

  // Groups the calls made on this thread until commit() into one transaction
  // (nested ones into the outer one); other threads' calls wait. Without
  // commit() everything since it began is rolled back.
  class Transaction {
   public:
    explicit Transaction(ArchiveIndex& index);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

   private:
    ArchiveIndex& index_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool done_ = false;
  };

  // The account.
  void set_account(const IndexedAccount& account);
  std::optional<IndexedAccount> account();

  // Albums, by key. put_album adds or replaces every field.
  void put_album(const IndexedAlbum& album);
  std::optional<IndexedAlbum> album(const std::string& key);
  std::vector<IndexedAlbum> albums();
  bool holds_album();  // whether any album is recorded
  // `sidecars_written`: that listing kept the photos' sidecars.
  void set_album_listed(const std::string& key, std::optional<std::int64_t> when,
                        bool sidecars_written = false);
  // The album's folder is about to be renamed from one local path to another:
  // written down (durably) first, so that the index knows both names until
  // move_album or cancel_album_move.
  void begin_album_move(const std::string& key, const std::string& from_local_path,
                        const std::string& to_local_path);
  // The rename was not made.
  void cancel_album_move(const std::string& key);
  // The album's folder moved: its own local path and every image's below it.
  void move_album(const std::string& key, const std::string& new_local_path);

  // Images, by album and key (one image can be in several albums).
  void put_image(const IndexedImage& image);
  std::optional<IndexedImage> image(const std::string& album_key, const std::string& key);
  std::optional<IndexedImage> image_at(const std::string& local_path);
  std::vector<IndexedImage> images_of(const std::string& album_key);
  // The files of the album's images still on the service, in no set order.
  std::vector<StoredFile> files_of(const std::string& album_key);
  std::vector<IndexedImage> images();       // every one, by local path
  std::vector<IndexedImage> gone_images();  // those gone from the service, by local path
  void set_image_path(const std::string& album_key, const std::string& key,
                      const std::string& service_name, const std::string& local_path);
  // A complete listing of the album at `when`: the listed images are seen
  // (and no longer gone), every other indexed image of it is gone since then
  // unless it already was.
  void record_listing(const std::string& album_key, const std::vector<std::string>& listed_keys,
                      std::int64_t when);
  // The service's whole album list at `when`: every image of an indexed album
  // not in it is gone since then unless it already was.
  void record_album_list(const std::vector<std::string>& album_keys, std::int64_t when);

  // Runs. begin_run returns the new run's id.
  std::int64_t begin_run(std::int64_t started, bool full);
  void end_run(const RunRecord& run);  // by run.id: ended, outcome, counts, failure
  void add_failure(std::int64_t run_id, const RunFailure& failure);
  std::optional<RunRecord> last_run();
  std::vector<RunFailure> failures_of(std::int64_t run_id);
  // The last run that went through every album with no image failed.
  std::optional<RunRecord> last_complete_run();
  // The images a run that ended early never reached; nothing when unknown (a
  // run that finished, or an index older than the count).
  void set_not_tried(std::int64_t run_id, std::int64_t images);
  std::optional<std::int64_t> not_tried(std::int64_t run_id);
  // What any run failed on that is still not stored: each photo (and each
  // album whose images could not be listed) once, with its latest failure,
  // until it is stored, or a later complete listing of its album lacks it, or
  // its album is gone from the service. In the order of their latest failures.
  std::vector<RunFailure> not_stored();
  // The first run ever recorded, to date an archive that was never checked.
  std::optional<RunRecord> first_run();

  // Checks of the archive (verify), newest last.
  void add_check(const CheckRecord& check);
  std::optional<CheckRecord> last_check();

  // Sidecars, by local path.
  void put_sidecar(const SidecarRecord& sidecar);
  std::optional<SidecarRecord> sidecar(const std::string& local_path);
  std::vector<SidecarRecord> sidecars();  // every one, by local path
  void remove_sidecar(const std::string& local_path);
  // The sidecar's file was renamed with its photo: its record and notice follow.
  void move_sidecar(const std::string& from_local_path, const std::string& to_local_path);
  // The edited sidecar at a path that the user was last told of, by path.
  void put_sidecar_notice(const std::string& local_path, const SidecarNotice& notice);
  std::optional<SidecarNotice> sidecar_notice(const std::string& local_path);
  void remove_sidecar_notice(const std::string& local_path);

 private:
  SqliteDatabase* db();  // throws once closed
  void open_for_reading(const std::string& path);
  void open_for_writing(const std::string& path);
  // Closes the database, then, for a run's opening, notes the closed file so
  // that the next run's opening can tell it untouched, and lets go of the lock.
  void close_database();
  // See the constructor: moves begun and not recorded, settled or seen through.
  void settle_album_moves();
  void read_album_moves();

  std::string output_folder_;
  std::string damage_notice_;
  int version_ = 0;  // the schema version as opened
  std::unique_ptr<ArchiveLock> lock_;
  std::unique_ptr<SqliteDatabase> db_;
  // Read: album folders renamed on disk whose move is begun, as local paths
  // (from, to).
  std::vector<std::pair<std::string, std::string>> moved_on_disk_;
  std::recursive_mutex mutex_;
};

}  // namespace pixhoard
