#pragma once
// A small file that only its user may read, for a secret kept outside the
// keyring. On POSIX systems: mode 0600 from the start (never wider, not even
// for an instant), owned by the user, never through a symbolic link, written
// beside itself and renamed over. The platform's half is private_file_posix.cpp
// or private_file_windows.cpp. All throw TokenStoreError saying what failed.

#include <optional>
#include <string>

#include "service/v2/token_store.h"

namespace pixhoard::v2 {

// The file's text; nothing when there is no file. A file that others may read
// or that another user owns is refused rather than trusted.
std::optional<std::string> read_private_file(const std::string& path);
// Replaces the file's text in one step.
void write_private_file(const std::string& path, const std::string& text);
// No file is no failure.
void remove_private_file(const std::string& path);

}  // namespace pixhoard::v2
