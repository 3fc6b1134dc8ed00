#pragma once
// A damaged index is kept, not deleted: moved aside in its folder under a
// dated name, its -wal and -shm with it, so that what only it knew (earlier
// runs, photos gone from the service) can still be dug out by hand.

#include <cstdint>
#include <string>

namespace pixhoard {

// Moves `path` (and `path`-wal, `path`-shm when there) to
// "<folder>/index.damaged-<UTC date and time>.db" and the same with -wal and
// -shm; returns the main file's new path. Throws ArchiveIndexError when it cannot.
std::string move_damaged_index_aside(const std::string& path, std::int64_t now);

}  // namespace pixhoard
