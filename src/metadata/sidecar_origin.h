#pragma once
// Whether a sidecar the index has no record of is one Pixhoard wrote: a run
// killed between renaming it into place and noting it, or an index lost or
// left behind, leaves such sidecars, and they are Pixhoard's to bring up to
// date. The writer gives the same bytes for the same metadata, so a sidecar is
// Pixhoard's exactly when writing what it says gives it back byte for byte.

#include <string>

namespace pixhoard {

// True when the regular file at `path` is the packet xmp_packet() writes for
// what it carries, and carries `image_key`. False for anything else: another
// program's sidecar, our packet in another writer's hand, one that does not
// parse, is too long to be ours, cannot be read or is not a plain file.
bool written_by_pixhoard(const std::string& path, const std::string& image_key);

}  // namespace pixhoard
