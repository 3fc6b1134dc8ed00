#include <windows.h>

#include <vector>

#include "archive/shared_file_system.h"
#include "platform/wide_path.h"

namespace pixhoard {

// A UNC path and a mapped drive alike: the volume that holds `path` is a
// network one.
std::optional<std::string> shared_file_system(const std::string& path) {
  const std::wstring wide = wide_path(path);
  std::vector<wchar_t> volume(wide.size() + MAX_PATH + 1);
  if (!::GetVolumePathNameW(wide.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
    return std::nullopt;
  }
  if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if (::GetDriveTypeW(volume.data()) != DRIVE_REMOTE) return std::nullopt;
  return std::string("SMB");
}

}  // namespace pixhoard
