#pragma once
// What the archive index remembers, one struct per table. Local paths are
// relative to the output folder with "/" between components, so an archive
// can be moved or copied whole; times are seconds since the epoch.

#include <cstdint>
#include <optional>
#include <string>

#include "download/sidecar_memory.h"

namespace pixhoard {

// Whose backup the output folder holds.
struct IndexedAccount {
  std::string protocol;  // "v2" or "1.1.1"
  std::string user;      // the nickname, as the service gives it
};

struct IndexedAlbum {
  std::string key;           // AlbumKey (the album ID on 1.1.1)
  std::string name;          // as the owner names it (the title on 1.1.1)
  std::string service_path;  // the folders above it on the service, "Travel/2019"; the category on 1.1.1
  std::string local_path;    // the album's folder, "Travel/2019/Paris"
  // As the album list gave them; empty or absent when the protocol has none.
  std::string last_updated;
  std::string images_last_updated;
  std::optional<std::int64_t> image_count;
  // When its images were last listed to the end; absent: never, or changed since.
  std::optional<std::int64_t> listed_at;
  // That last complete listing kept the photos' sidecars: a run without them
  // (or an index older than sidecars) leaves the album to be listed again.
  bool sidecars_written = false;
};

struct IndexedImage {
  std::string album_key;
  std::string key;           // ImageKey (the image ID on 1.1.1)
  std::string service_name;  // the file name the service gave
  std::string local_path;    // "Travel/2019/Paris/IMG_0001.JPG"
  std::int64_t size = 0;
  std::string md5;           // lower-case hex of the bytes on disk
  std::optional<std::int64_t> taken;  // the photo's own date, when known
  std::int64_t first_stored = 0;
  std::int64_t last_seen = 0;          // the last listing that had it
  std::optional<std::int64_t> gone_since;  // set once a full listing lacks it
};

// What tells whether an image's file is still in place: where, and how big.
struct StoredFile {
  std::string local_path;
  std::int64_t size = 0;
};

enum class RunOutcome { Running, Finished, Stopped, Failed };

struct RunRecord {
  std::int64_t id = 0;
  std::int64_t started = 0;
  std::optional<std::int64_t> ended;  // absent: still running, or killed
  RunOutcome outcome = RunOutcome::Running;
  bool full = false;  // every album listed again, whatever the index said
  std::int64_t stored = 0, skipped = 0, failed = 0, bytes = 0;
  std::string failure;  // how a failed run ended, one line
};

struct RunFailure {
  std::string album_key;
  std::string image_key;  // empty when the album's list failed
  std::string file;       // as the owner knows it, "Travel/Paris/IMG_0001.JPG", when known
  std::string reason;
};

// One check of the archive: every recorded file read again, every sidecar
// compared with what was written (a verify), and what it found.
struct CheckRecord {
  std::int64_t id = 0;
  std::int64_t started = 0;
  std::int64_t ended = 0;
  std::int64_t files = 0, bytes = 0;
  std::int64_t missing = 0, damaged = 0;
  std::int64_t sidecars = 0, sidecars_missing = 0, sidecars_edited = 0, sidecars_unreadable = 0;

  // An edited sidecar is its editor's to keep, never a fault of the archive.
  bool clean() const {
    return missing == 0 && damaged == 0 && sidecars_missing == 0 && sidecars_unreadable == 0;
  }
};

// A file written beside a photo (an XMP sidecar), as it was written: a file
// whose bytes differ since has been edited by someone else.
struct SidecarRecord {
  std::string local_path;  // "Travel/Paris/IMG_0001.JPG.xmp"
  std::string album_key;
  std::string image_key;
  std::int64_t size = 0;
  std::string md5;
  std::int64_t written = 0;
};

const char* run_outcome_name(RunOutcome outcome);  // "running", "finished", ...
std::optional<RunOutcome> run_outcome_from_name(const std::string& name);

}  // namespace pixhoard
