#pragma once
// Where a run finds what it last wrote beside each photo, and notes what it
// writes now: the archive index's sidecars, by path below the output folder.

#include <string>

#include "archive/sidecar_update.h"

namespace pixhoard {

class ArchiveIndex;

class SidecarLedger {
 public:
  virtual ~SidecarLedger() = default;
  // Called from several transfer threads at once.
  virtual SidecarMemory recall(const std::string& local_path) = 0;
  // Keeps `update.memory` for the sidecar in place of `before` (what recall
  // gave): its hash and size, or nothing, and the edit last told of.
  virtual void note(const std::string& local_path, const std::string& album_key,
                    const std::string& image_key, const SidecarMemory& before,
                    const SidecarUpdate& update) = 0;
};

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
