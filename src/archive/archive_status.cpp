/*
 * Reads an archive's status from its index alone, then derives counts, retry lists and names from
 * it. The last run's failures and untried count are read only when a run is recorded.
 */
#include "archive/archive_status.h"

#include <algorithm>

#include "archive/archive_index.h"

namespace pixhoard {

ArchiveStatus read_archive_status(const std::string& output_folder) {
  ArchiveIndex index(output_folder, ArchiveIndex::Access::Read);
  ArchiveStatus status;
  status.account = index.account();
  status.last_run = index.last_run();
  if (status.last_run) {
    status.failures = index.failures_of(status.last_run->id);
    status.not_tried = index.not_tried(status.last_run->id);
  }
  status.not_stored = index.not_stored();
  status.gone = index.gone_images();
  status.last_check = index.last_check();
  status.last_complete = index.last_complete_run();
  return status;
}

std::size_t photos_not_stored(const ArchiveStatus& status) {
  // A failure with an image key is one photo; one without names an album whose list failed.
  return static_cast<std::size_t>(std::count_if(status.not_stored.begin(), status.not_stored.end(),
                                                [](const RunFailure& f) { return !f.image_key.empty(); }));
}

std::size_t albums_not_listed(const ArchiveStatus& status) {
  // The rest of not_stored are album failures, so the photo count never exceeds the size.
  return status.not_stored.size() - photos_not_stored(status);
}

std::vector<RunFailure> failures_to_retry(const ArchiveStatus& status) {
  std::vector<RunFailure> failures = status.not_stored;
  for (const RunFailure& failure : status.failures) {
    // Of the last run's own failures, only those with an empty album key are added.
    if (failure.album_key.empty()) failures.push_back(failure);
  }
  return failures;
}

std::string failure_subject(const RunFailure& failure) {
  if (!failure.file.empty()) return failure.file;
  if (!failure.image_key.empty()) return "image " + failure.image_key;
  return "album " + failure.album_key;
}

std::vector<std::string> failed_album_keys(const std::vector<RunFailure>& failures) {
  std::vector<std::string> keys;
  for (const RunFailure& failure : failures) {
    if (failure.album_key.empty()) continue;
    // The linear search keeps each key once, in the order first met, at a cost quadratic in the
    // keys.
    if (std::find(keys.begin(), keys.end(), failure.album_key) == keys.end()) {
      keys.push_back(failure.album_key);
    }
  }
  return keys;
}

}  // namespace pixhoard
