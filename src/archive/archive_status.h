#pragma once
// What the archive in an output folder holds, read from its index alone (no
// request to the service): the account, the last run, its failures, the
// photos no run has stored yet, and the files gone from the service (kept on
// disk, never deleted). The command
// line's status and the window's backup overview both show this.

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_records.h"

namespace pixhoard {

struct ArchiveStatus {
  std::optional<IndexedAccount> account;
  std::optional<RunRecord> last_run;
  std::vector<RunFailure> failures;  // of the last run
  // What any run failed on that is still not stored (ArchiveIndex::not_stored).
  std::vector<RunFailure> not_stored;
  // The images the last run never reached, when it ended early and counted them.
  std::optional<std::int64_t> not_tried;
  std::vector<IndexedImage> gone;    // by local path
  std::optional<CheckRecord> last_check;
  std::optional<RunRecord> last_complete;  // the last run that ended with no failed image
};

// Opens the index read-only: a run may be writing it meanwhile. Throws
// ArchiveIndexError when there is none or it cannot be read.
ArchiveStatus read_archive_status(const std::string& output_folder);

// The photos not stored: the failures of single images among `not_stored`.
std::size_t photos_not_stored(const ArchiveStatus& status);
// The albums whose images could not be listed, and so are not stored either.
std::size_t albums_not_listed(const ArchiveStatus& status);

// What is to be fetched again: what is not stored, and the last run's album
// lists that broke off.
std::vector<RunFailure> failures_to_retry(const ArchiveStatus& status);

// A failure named as its owner knows it: the file, else the image's key, else the album's.
std::string failure_subject(const RunFailure& failure);

// The albums of the run's failures, each once, in the order first named.
std::vector<std::string> failed_album_keys(const std::vector<RunFailure>& failures);

}  // namespace pixhoard
