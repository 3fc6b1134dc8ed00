#pragma once
// Whether a sidecar is still what Pixhoard wrote, by the hash of its content:
// for deciding whether a run may replace it, and for verify.

#include <cstddef>
#include <optional>
#include <string>

namespace pixhoard {

// The hash kept for a sidecar's content (MD5, lower-case hex, as the index keeps files).
std::string sidecar_hash(const std::string& content);

// The content's hash of the regular file at `path`; nothing when there is no
// file of that name. Throws std::runtime_error for one that cannot be read,
// or for anything but a regular file (a folder, a link) under that name.
std::optional<std::string> current_sidecar_hash(const std::string& path);

// The content of the regular file at `path`, or nothing when there is no file
// of that name or it holds more than `limit` bytes. Throws as
// current_sidecar_hash() does.
std::optional<std::string> read_sidecar(const std::string& path, std::size_t limit);

enum class SidecarState {
  AsWritten,   // the content Pixhoard wrote
  Missing,     // no file of that name
  Changed,     // edited by the user or another program
  Unreadable,  // cannot be read, or not a regular file
};

// The sidecar at `path` against the hash of what was written there. For an
// unreadable one, `why` (when given) receives the reason.
SidecarState check_sidecar(const std::string& path, const std::string& expected_hash,
                           std::string* why = nullptr);

}  // namespace pixhoard
