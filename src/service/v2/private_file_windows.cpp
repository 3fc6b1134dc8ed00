#include <windows.h>

#include "platform/wide_path.h"
#include "service/v2/private_file.h"

namespace pixhoard::v2 {
namespace {

// Not built yet: the file's Windows form (its text sealed with DPAPI, readable
// by this user only). Until then a sign-in lives in the Credential Manager
// alone, and a file is neither written nor trusted, never silently skipped.
[[noreturn]] void refuse(const std::string& path) {
  throw TokenStoreError("Keeping the sign-in in the file " + path +
                        " is not available on Windows yet; the Windows Credential Manager must "
                        "keep it. Sign in from a desktop session of this user.");
}

bool exists(const std::string& path) {
  return ::GetFileAttributesW(wide_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::optional<std::string> read_private_file(const std::string& path) {
  if (!exists(path)) return std::nullopt;
  refuse(path);
}

void write_private_file(const std::string& path, const std::string&) { refuse(path); }

void remove_private_file(const std::string& path) {
  if (exists(path)) refuse(path);
}

}  // namespace pixhoard::v2
