#pragma once
// Brings the sidecar beside a stored photo up to date with what its owner
// wrote on the service, without ever replacing one that someone else has
// changed: the file system holds the sidecar, the archive index the hash of
// what Pixhoard last wrote there.

#include <cstdint>
#include <optional>
#include <string>

#include "download/sidecar_memory.h"
#include "service/image_metadata.h"

namespace pixhoard {

class StaleParts;

struct SidecarUpdate {
  enum class Action {
    None,        // the sidecar is as it should be, or there is none to keep
    Written,     // written afresh or replaced
    Removed,     // nothing left to keep, and the sidecar was Pixhoard's own
    KeptEdited,  // changed outside Pixhoard: left as it is
  };
  Action action = Action::None;
  SidecarMemory memory;  // what the index keeps from now on
  std::int64_t size = 0;  // bytes of the sidecar that memory.written names
  // For the user, when an edited sidecar keeps out what changed on the
  // service since it was written, the first time for that edit and that
  // change; empty otherwise.
  std::string notice;
};

// Writes, replaces or removes `<photo_path>.xmp` as `metadata` asks, given what
// was written there before. A new sidecar reaches its name whole (part file,
// and with `durable` on disk first). Throws std::runtime_error when it cannot
// be written or removed; the sidecar under its name is then as it was.
// `stale_parts`: the album folder as read once for its parts (see PartFile).
SidecarUpdate update_sidecar(const std::string& photo_path, const ImageMetadata& metadata,
                             const SidecarMemory& memory, bool durable,
                             StaleParts* stale_parts = nullptr);

}  // namespace pixhoard
