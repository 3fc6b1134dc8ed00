#pragma once
// What a run remembers of one photo's sidecar between runs, wherever it is
// kept (the archive index does): the runner decides with it, the keeper stores it.

#include <optional>
#include <string>

namespace pixhoard {

// A sidecar changed outside Pixhoard that a run told the user it kept out of
// date: nothing more is said while both hashes stay what they were.
struct SidecarNotice {
  std::string seen_md5;    // the sidecar's content then ("" when it could not be read)
  std::string wanted_md5;  // what the service's metadata would have written
  bool operator==(const SidecarNotice&) const = default;
};

// What the index keeps of one photo's sidecar between runs.
struct SidecarMemory {
  std::optional<std::string> written;  // hash of the content last written
  // The edit the user was last told of, so that it is told once.
  std::optional<SidecarNotice> told;
  bool operator==(const SidecarMemory&) const = default;
};

}  // namespace pixhoard
