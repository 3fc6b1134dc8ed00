#pragma once
// Moving a file or folder within the archive in one step that reaches the disk,
// never over something already there.

#include <string>

namespace pixhoard {

// Renames `from` to `to`, making the folders above `to` that are missing, and
// waits until both parents' entries are on disk. False, with nothing changed,
// when `to` exists. Throws std::runtime_error naming both paths on any other
// failure.
bool durable_rename(const std::string& from, const std::string& to);

}  // namespace pixhoard
