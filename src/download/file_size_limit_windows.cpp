/*
 * Asks Windows for the file system of the volume holding a folder. Only the FAT kinds give a
 * limit.
 */
#include <windows.h>

#include <vector>

#include "download/file_size_limit.h"
#include "platform/wide_path.h"

namespace pixhoard {
namespace {

// 4294967295, the largest size that 32 bits hold.
constexpr std::int64_t kFatLargest = 0xFFFFFFFFLL;

}  // namespace

// Windows names the volume's file system itself: "FAT32", "FAT" (FAT12 and
// FAT16), "exFAT", "NTFS", "ReFS".
std::optional<FileSizeLimit> file_size_limit(const std::string& folder) {
  const std::wstring wide = wide_path(folder);
  // Room for the folder's whole path and more.
  std::vector<wchar_t> volume(wide.size() + MAX_PATH + 1);
  if (!::GetVolumePathNameW(wide.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
    return std::nullopt;
  }
  wchar_t file_system[MAX_PATH + 1] = {};
  if (!::GetVolumeInformationW(volume.data(), nullptr, 0, nullptr, nullptr, nullptr, file_system,
                               MAX_PATH + 1)) {
    return std::nullopt;
  }
  const std::string name = utf8_text(file_system);
  // exFAT, NTFS, ReFS and any other name give no limit.
  if (name == "FAT32" || name == "FAT" || name == "FAT16" || name == "FAT12") {
    return FileSizeLimit{name, kFatLargest};
  }
  return std::nullopt;
}

}  // namespace pixhoard
