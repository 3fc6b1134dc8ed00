/*
 * Backs the runner's SidecarLedger with the archive index: recall reads what the index holds for a
 * sidecar path, and note writes back only what differs between that recall and the update.
 */
#include "archive/index_sidecar_ledger.h"

#include <ctime>

#include "archive/archive_index.h"

namespace pixhoard {

// The written MD5 comes from the sidecars row and the told notice from sidecar_notices; either
// stays empty when the index has no row.
SidecarMemory IndexSidecarLedger::recall(const std::string& local_path) {
  SidecarMemory memory;
  if (const std::optional<SidecarRecord> record = index_.sidecar(local_path)) {
    memory.written = record->md5;
  }
  memory.told = index_.sidecar_notice(local_path);
  return memory;
}

void IndexSidecarLedger::note(const std::string& local_path, const std::string& album_key,
                              const std::string& image_key, const SidecarMemory& before,
                              const SidecarUpdate& update) {
  // Both tables change under one transaction, which is committed only after both steps.
  ArchiveIndex::Transaction transaction(index_);
  // Comparing with `before` skips unchanged parts; a written MD5 going from set to empty removes
  // the row.
  if (update.memory.written != before.written) {
    if (update.memory.written) {
      index_.put_sidecar({local_path, album_key, image_key, update.size, *update.memory.written,
                          static_cast<std::int64_t>(std::time(nullptr))});
    } else {
      index_.remove_sidecar(local_path);
    }
  }
  if (update.memory.told != before.told) {
    if (update.memory.told) {
      index_.put_sidecar_notice(local_path, *update.memory.told);
    } else {
      index_.remove_sidecar_notice(local_path);
    }
  }
  transaction.commit();
}

}  // namespace pixhoard
