#pragma once
// A download job kept in the output folder's archive index: opens the index
// (taking the folder's lock), records the run, and gives the runner the
// index's image source and recorder in place of the front end's own. Both
// front ends run every job that writes through one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_index.h"
#include "archive/archive_recorder.h"
#include "archive/index_sidecar_ledger.h"
#include "archive/indexed_image_source.h"
#include "archive/run_memory.h"
#include "service/incomplete_list.h"

namespace pixhoard {

struct ArchiveRunOptions {
  bool full = false;  // list every album again (also when the job overwrites)
  // Move folders and files renamed on the service and replace a file whose
  // checksum is not the image's. Off on the old API, whose folders and skip
  // rule stay as they always were: the index only records there.
  bool follow_service = true;
  IndexedAccount account;
  // Every album the service's album list held: the images of an indexed album
  // that is no longer there are gone from the service. Absent: not known.
  std::optional<std::vector<std::string>> album_keys;
  // Lists the service gave incomplete: then album_keys says nothing of what is
  // gone, and the run is recorded as failed with each of them.
  std::vector<IncompleteList> incomplete_lists;
  // A folder or file moved to follow the service, one line; may be empty.
  std::function<void(const std::string&)> notice;
  // The index was opened by open_run_archive, which remembered the archive in
  // the user's settings: they learn too when its first album is recorded.
  bool remembered = false;
};

class ArchiveRun {
 public:
  // The job, source and observer outlive the run. Throws ArchiveBusy when
  // another run holds the folder, ArchiveIndexError when the index cannot be
  // used; nothing has been written then.
  ArchiveRun(const DownloadJob& job, ImageSource& source, DownloadObserver& observer,
             const ArchiveRunOptions& options);
  // With the job's index opened for writing already (a front end takes the
  // folder's lock before it signs in).
  ArchiveRun(std::unique_ptr<ArchiveIndex> index, const DownloadJob& job, ImageSource& source,
             DownloadObserver& observer, const ArchiveRunOptions& options);
  ~ArchiveRun();
  ArchiveRun(const ArchiveRun&) = delete;
  ArchiveRun& operator=(const ArchiveRun&) = delete;

  ImageSource& source() { return *source_; }
  DownloadObserver& observer() { return *recorder_; }
  ArchiveIndex& index() { return *index_; }
  // What was last written beside each photo: for the job's sidecar_ledger.
  SidecarLedger& sidecar_ledger() { return sidecar_ledger_; }

 private:
  std::unique_ptr<ArchiveIndex> index_;
  IndexSidecarLedger sidecar_ledger_{*index_};
  RunMemory memory_;
  std::unique_ptr<IndexedImageSource> source_;
  std::unique_ptr<ArchiveRecorder> recorder_;
};

}  // namespace pixhoard
