#include "download/part_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pixhoard {
namespace {

// Leaves room in the 255-byte component limit for the prefix and the suffix.
constexpr std::size_t kNameKept = 200;
constexpr int kAttempts = 64;
constexpr char kMarker[] = ".pixhoard-part-";
constexpr std::size_t kSuffixLength = 8;
constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string random_suffix() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::string suffix(kSuffixLength, '0');
  for (char& c : suffix) c = kDigits[random() % (sizeof(kDigits) - 1)];
  return suffix;
}

// "." + the kept name + the marker: what every part file of that name starts with.
std::string part_prefix(const std::string& final_name) {
  return "." + final_name.substr(0, kNameKept) + kMarker;
}

std::runtime_error file_error(const std::string& what, const std::string& path, int error) {
  return std::runtime_error(what + " \"" + path + "\": " + std::strerror(error));
}

// Part files of this process that are still being written: a stale-file sweep
// for the same name (two images of one album may share it) leaves them alone.
std::mutex open_parts_mutex;
std::set<std::string>& open_parts() {
  static std::set<std::string> parts;
  return parts;
}

// Removes the part file at `path` unless this process has it open; a regular
// file only, never a folder or a link someone placed there.
void remove_if_stale(const std::string& path) {
  const std::lock_guard lock(open_parts_mutex);
  struct stat info {};
  if (open_parts().count(path) == 0 && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    ::unlink(path.c_str());
  }
}

bool is_part_name(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kSuffixLength || name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  return name.find_first_not_of(kDigits, prefix.size()) == std::string::npos;
}

// A file system that refuses to make a second name for a file: exFAT, FAT,
// most FUSE ones, SMB shares without Unix extensions.
bool refuses_links(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
         error == EMLINK || error == EACCES;
}

// Names given by the look-then-rename below, one at a time in this process;
// other processes are kept out by the archive's lock on the output folder.
std::mutex look_then_rename_mutex;

// Gives `from` the name `to` unless `to` exists. False when it does. Where the
// system can say "only if free" in one step that is used: renameat2's flag,
// else a link (whose torn end, a part file left as a second name of the image,
// goes with the next run's stale parts). Where neither is there, a look and a
// rename: only this run writes the folder, and a disk that folds case finds
// "IMG.JPG" for "img.jpg" too.
bool rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    throw file_error("Cannot store file", to, errno);
  }
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  if (!refuses_links(errno)) throw file_error("Cannot store file", to, errno);
  const std::lock_guard lock(look_then_rename_mutex);
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return false;
  if (errno != ENOENT) throw file_error("Cannot store file", to, errno);
  if (::rename(from.c_str(), to.c_str()) != 0) throw file_error("Cannot store file", to, errno);
  return true;
}

}  // namespace

PartFile::PartFile(const std::string& folder, const std::string& final_name) {
  // Service file names never start with a dot and never carry this ending.
  const std::string stem = folder + "/" + part_prefix(final_name);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string candidate = stem + random_suffix();
    // O_EXCL: an existing file of that name is never reused or cut; the mode
    // gives the finished image the same rights as any file the user makes.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw file_error("Cannot create file", candidate, errno);
    }
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
      const int error = errno;
      ::close(fd);
      ::unlink(candidate.c_str());
      throw file_error("Cannot write file", candidate, error);
    }
    path_ = candidate;
    const std::lock_guard lock(open_parts_mutex);
    open_parts().insert(path_);
    return;
  }
  throw std::runtime_error("Cannot create a temporary file in \"" + folder + "\"");
}

PartFile::PartFile(std::string path, std::FILE* stream) : path_(std::move(path)), stream_(stream) {
  const std::lock_guard lock(open_parts_mutex);
  open_parts().insert(path_);
}

bool PartFile::keep() {
  bool written = true;
  if (stream_ != nullptr) {
    written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    written = std::fclose(stream_) == 0 && written;
    stream_ = nullptr;
  }
  committed_ = true;
  return written;
}

PartFile::~PartFile() {
  if (!committed_) discard();
  const std::lock_guard lock(open_parts_mutex);
  open_parts().erase(path_);
}

void PartFile::discard() noexcept {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool PartFile::commit(const std::string& target, bool replace, bool durable) {
  // Write errors (a full disk) show up at the flush, the sync or the close.
  const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  int error = errno;
  // The bytes reach the disk before the name does: after a power cut the name
  // holds the whole file or is not there.
  const bool synced = flushed && (!durable || ::fsync(::fileno(stream_)) == 0);
  if (flushed && !synced) error = errno;
  const bool closed = std::fclose(stream_) == 0;
  if (synced && !closed) error = errno;
  stream_ = nullptr;
  if (!synced || !closed) {
    discard();
    throw file_error("Cannot write file", path_, error);
  }
  try {
    if (replace) {
      if (::rename(path_.c_str(), target.c_str()) != 0) {
        throw file_error("Cannot store file", target, errno);
      }
    } else if (!rename_no_replace(path_, target)) {
      discard();
      return false;
    }
  } catch (...) {
    discard();
    throw;
  }
  committed_ = true;
  return true;
}

void PartFile::remove_stale(const std::string& folder, const std::string& final_name,
                            StaleParts* known) {
  if (known != nullptr) {
    known->remove(final_name);
    return;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = part_prefix(final_name);
  std::set<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    if (is_part_name(entry->d_name, prefix)) stale.insert(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : stale) remove_if_stale(folder + "/" + name);
}

StaleParts::StaleParts(const std::string& folder) : folder_(folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() <= kSuffixLength || name[0] != '.') continue;
    const std::string prefix = name.substr(0, name.size() - kSuffixLength);
    if (prefix.ends_with(kMarker) && is_part_name(name, prefix)) by_prefix_.emplace(prefix, name);
  }
  ::closedir(dir);
}

void StaleParts::remove(const std::string& final_name) {
  std::vector<std::string> stale;
  {
    const std::lock_guard lock(mutex_);
    const auto [first, last] = by_prefix_.equal_range(part_prefix(final_name));
    for (auto it = first; it != last; ++it) stale.push_back(it->second);
    by_prefix_.erase(first, last);
  }
  for (const std::string& name : stale) remove_if_stale(folder_ + "/" + name);
}

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw file_error("Cannot open folder", folder, errno);
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!synced) throw file_error("Cannot write folder", folder, error);
}

}  // namespace pixhoard
