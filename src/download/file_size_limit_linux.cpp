#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "download/file_size_limit.h"

namespace pixhoard {
namespace {

constexpr std::int64_t kFatLargest = 0xFFFFFFFFLL;
constexpr long kMsdosMagic = 0x4d44;      // the kernel's msdos and vfat
constexpr long kFuseMagic = 0x65735546;

struct Mount {
  std::string type;    // "fuse.fusefat", "fuseblk", "vfat"
  std::string source;  // "/dev/sdb1", an image file
};

// The mount holding `device` (st_dev), from /proc/self/mountinfo:
// "36 35 0:45 / /media/x rw,... shared:1 - fuseblk /dev/sdb1 rw,...".
std::optional<Mount> mount_of(dev_t device) {
  std::ifstream mounts("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers;
    fields >> id >> parent >> numbers;
    if (numbers != wanted) continue;
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream tail(line.substr(dash + 3));
    Mount mount;
    tail >> mount.type >> mount.source;
    return mount;
  }
  return std::nullopt;
}

// What the boot sector of `source` says it is, when it can be read: "FAT32",
// "FAT16", "FAT12", or "" (exFAT, NTFS, anything else, or unreadable).
std::string fat_kind_of(const std::string& source) {
  if (source.empty() || source[0] != '/') return {};  // "fusefat", "tmpfs": no device named
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  char sector[90] = {};
  const ssize_t got = ::pread(fd, sector, sizeof sector, 0);
  ::close(fd);
  if (got != static_cast<ssize_t>(sizeof sector)) return {};
  // The FAT boot sector names its kind at offset 82 (FAT32) or 54 (FAT12/16).
  if (std::memcmp(sector + 82, "FAT32   ", 8) == 0) return "FAT32";
  if (std::memcmp(sector + 54, "FAT16   ", 8) == 0) return "FAT16";
  if (std::memcmp(sector + 54, "FAT12   ", 8) == 0) return "FAT12";
  return {};
}

}  // namespace

std::optional<FileSizeLimit> file_size_limit(const std::string& folder) {
  struct statfs system {};
  struct stat info {};
  if (::statfs(folder.c_str(), &system) != 0 || ::stat(folder.c_str(), &info) != 0) return std::nullopt;
  const std::optional<Mount> mount = mount_of(info.st_dev);
  if (static_cast<long>(system.f_type) == kMsdosMagic) {
    const std::string kind = mount ? fat_kind_of(mount->source) : std::string();
    return FileSizeLimit{kind.empty() ? "FAT" : kind, kFatLargest};
  }
  if (static_cast<long>(system.f_type) != kFuseMagic || !mount) return std::nullopt;
  // A FUSE driver says what it is in its subtype, or only that it sits on a
  // device ("fuseblk"): then the device's first sector tells.
  const std::string& type = mount->type;
  if (type.find("fat") != std::string::npos && type.find("exfat") == std::string::npos) {
    const std::string kind = fat_kind_of(mount->source);
    return FileSizeLimit{kind.empty() ? "FAT" : kind, kFatLargest};
  }
  const std::string kind = fat_kind_of(mount->source);
  if (kind.empty()) return std::nullopt;
  return FileSizeLimit{kind, kFatLargest};
}

}  // namespace pixhoard
