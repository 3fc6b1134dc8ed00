#pragma once
// The sidecar ledger the archive keeps: the index's sidecars table and the
// edits it told of, for the runner's SidecarLedger.

#include <string>

#include "download/sidecar_ledger.h"

namespace pixhoard {

class ArchiveIndex;

class IndexSidecarLedger : public SidecarLedger {
 public:
  // The index outlives the ledger.
  explicit IndexSidecarLedger(ArchiveIndex& index) : index_(index) {}
  SidecarMemory recall(const std::string& local_path) override;
  void note(const std::string& local_path, const std::string& album_key,
            const std::string& image_key, const SidecarMemory& before,
            const SidecarUpdate& update) override;

 private:
  ArchiveIndex& index_;
};

}  // namespace pixhoard
