#pragma once
// The image store: one image of an album, from its ID to a whole file in the
// album's folder below the output folder.

#include <cstdint>
#include <functional>
#include <string>

#include "download/download_job.h"

namespace pixhoard {

class HttpClient;
class ImageSource;
class StaleParts;

// What the store needs around one image. The callbacks may be empty.
struct StoreContext {
  HttpClient& client;
  ImageSource& source;
  const DownloadJob& job;
  // "Cannot create non-existent directory ...", or a sidecar kept as someone
  // else edited it; returns once it has been told.
  std::function<void(const std::string& text)> folder_problem;
  // Body bytes so far and the declared length (-1: unknown).
  std::function<void(std::int64_t bytes, std::int64_t total)> progress;
  // A new name appeared in this folder; it reaches the disk with sync_folder.
  std::function<void(const std::string& folder)> named_in;
  // The album folder's parts left by a killed run, read once for the album;
  // without it the store reads the folder for each image.
  StaleParts* stale_parts = nullptr;
};

struct StoreResult {
  ImageReport report;
  // A failure that ends a job which stops at the first one. A folder that
  // cannot be made is not: the job goes on and the next image tries again.
  bool stops_job = false;
};

// Asks the source where the image's file is, makes the album folder when
// missing, and stores the file unless it exists and the job does not overwrite.
// Then, stored or found there, the photo's XMP sidecar (sidecar_step.h).
// The display texts:
//   "...\<album folder>\<file>"                                stored
//   "<file> already exists. Skipping this file."                kept as it was
//   "Error creating directory."                                 folder missing, not creatable
//   "Image <id> has no usable file name. Skipping this file."
//   "<file>: The FAT32 file system of ... holds no file over 4 GiB ..."  failed, nothing fetched
// Other failures (refusal, transport, file system, a size or checksum that does
// not match) are thrown; the file under the image's name is then as it was.
// "Stored" means: the whole file is on disk under its name, its bytes synced
// before it was named. The name itself reaches the disk when the runner syncs
// the album's folders, before the album counts as done and before an archive
// index records it; a power cut before then loses the name, never the bytes
// under it, and the next run fetches the image again. The name is given
// without replacing another on any file system: see PartFile::commit.
StoreResult store_image(const StoreContext& context, std::size_t album_index,
                        const AlbumRef& album, const std::string& image_id);

}  // namespace pixhoard
