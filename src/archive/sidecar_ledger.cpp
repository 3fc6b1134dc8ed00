/*
 * Backs the sidecar ledger with the archive index. Recall gives the stored hash for a path, or an
 * empty memory when no row exists; note stores the written sidecar's record, stamped with the
 * current time, or removes the row.
 */
#include "archive/sidecar_ledger.h"

#include <ctime>

#include "archive/archive_index.h"

namespace pixhoard {

SidecarMemory IndexSidecarLedger::recall(const std::string& local_path) {
  const std::optional<SidecarRecord> record = index_.sidecar(local_path);
  if (!record) return {};
  return {record->md5};
}

void IndexSidecarLedger::note(const std::string& local_path, const std::string& album_key,
                              const std::string& image_key, const SidecarUpdate& update) {
  // With no written sidecar, no earlier record may stay for this path, so its row goes.
  if (!update.memory.written) {
    index_.remove_sidecar(local_path);
    return;
  }
  index_.put_sidecar({local_path, album_key, image_key, update.size, *update.memory.written,
                      static_cast<std::int64_t>(std::time(nullptr))});
}

}  // namespace pixhoard
