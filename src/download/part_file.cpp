#include "download/part_file.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "download/file_ops.h"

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
  if (open_parts().count(path) == 0 && file_ops::kind_of(path) == file_ops::Kind::File) {
    file_ops::remove_file(path);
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
  const int error = file_ops::rename_no_replace(from, to);
  if (error == 0) return true;
  if (error == EEXIST) return false;
  if (error != ENOTSUP) throw file_error("Cannot store file", to, error);
  const int link_error = file_ops::hard_link(from, to);
  if (link_error == 0) {
    file_ops::remove_file(from);
    return true;
  }
  if (link_error == EEXIST) return false;
  if (!refuses_links(link_error)) throw file_error("Cannot store file", to, link_error);
  const std::lock_guard lock(look_then_rename_mutex);
  if (file_ops::kind_of(to) != file_ops::Kind::Missing) return false;
  const int rename_error = file_ops::rename_replace(from, to);
  if (rename_error != 0) throw file_error("Cannot store file", to, rename_error);
  return true;
}

}  // namespace

PartFile::PartFile(const std::string& folder, const std::string& final_name) {
  // Service file names never start with a dot and never carry this ending.
  const std::string stem = folder + "/" + part_prefix(final_name);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string candidate = stem + random_suffix();
    // An existing file of that name is never reused or cut.
    const int error = file_ops::create_new(candidate, &stream_);
    if (error == EEXIST) continue;
    if (error != 0) throw file_error("Cannot create file", candidate, error);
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
  if (!path_.empty()) file_ops::remove_file(path_);
}

bool PartFile::commit(const std::string& target, bool replace, bool durable) {
  // Write errors (a full disk) show up at the flush, the sync or the close.
  const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  int error = errno;
  // The bytes reach the disk before the name does: after a power cut the name
  // holds the whole file or is not there.
  const int sync_error = flushed && durable ? file_ops::sync_file(stream_) : 0;
  const bool synced = flushed && sync_error == 0;
  if (flushed && !synced) error = sync_error;
  const bool closed = std::fclose(stream_) == 0;
  if (synced && !closed) error = errno;
  stream_ = nullptr;
  if (!synced || !closed) {
    discard();
    throw file_error("Cannot write file", path_, error);
  }
  try {
    if (replace) {
      const int rename_error = file_ops::rename_replace(path_, target);
      if (rename_error != 0) throw file_error("Cannot store file", target, rename_error);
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
  std::vector<std::string> names;
  if (file_ops::list_folder(folder, &names) != 0 && names.empty()) return;
  const std::string prefix = part_prefix(final_name);
  std::set<std::string> stale;
  for (const std::string& name : names) {
    if (is_part_name(name, prefix)) stale.insert(name);
  }
  for (const std::string& name : stale) remove_if_stale(folder + "/" + name);
}

StaleParts::StaleParts(const std::string& folder) : folder_(folder) {
  std::vector<std::string> names;
  if (file_ops::list_folder(folder, &names) != 0 && names.empty()) return;
  for (const std::string& name : names) {
    if (name.size() <= kSuffixLength || name[0] != '.') continue;
    const std::string prefix = name.substr(0, name.size() - kSuffixLength);
    if (prefix.ends_with(kMarker) && is_part_name(name, prefix)) by_prefix_.emplace(prefix, name);
  }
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
  const int error = file_ops::sync_folder(folder);
  if (error != 0) throw file_error("Cannot write folder", folder, error);
}

}  // namespace pixhoard
