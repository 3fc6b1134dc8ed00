#pragma once
// Where a run finds what it last wrote beside each photo, and notes what it
// writes now, by path below the output folder. The runner asks through this;
// the archive keeps it in its index (archive/index_sidecar_ledger.h).

#include <string>

#include "download/sidecar_update.h"

namespace pixhoard {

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

}  // namespace pixhoard
