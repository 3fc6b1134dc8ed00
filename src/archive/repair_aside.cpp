/*
 * Moves damaged archive files aside before they are fetched again, then discards or restores them.
 * Each aside gets a numbered name in the archive folder and a ".from" note with its local path,
 * written before the rename, so recover can finish after a kill. settle decides each file once its
 * fetch ends, and the destructor puts back whatever was never settled.
 */
#include "archive/repair_aside.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "archive/archive_index.h"

namespace pixhoard {
namespace {

constexpr char kPrefix[] = "repair-";
constexpr char kNoteSuffix[] = ".from";

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool is_regular(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A note is read back from disk: only a plain path below the output folder is taken.
bool safe_local_path(const std::string& path) {
  // Rejects empty, overlong and absolute paths and any empty, ".", ".." or NUL part, so "a//b",
  // "a/" and "../x" all fail.
  if (path.empty() || path.size() > 4096 || path.front() == '/') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) return false;
    start = slash + 1;
  }
  return true;
}

std::string read_note(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  // One byte past the 4096 that safe_local_path allows, so an overlong note is refused instead of
  // cut to a plausible path.
  text.resize(4097);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

}  // namespace

RepairAside::~RepairAside() {
  for (const auto& [local_path, moved] : moved_) put_back(local_path, moved);
}

void RepairAside::recover(ArchiveIndex& index) {
  const std::string archive = ArchiveIndex::archive_folder(folder_);
  std::vector<std::string> notes;
  if (DIR* dir = ::opendir(archive.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      const std::size_t suffix = sizeof(kNoteSuffix) - 1;
      // Only "repair-*.from" names; the aside is the note's name without ".from".
      if (name.rfind(kPrefix, 0) == 0 && name.size() > suffix &&
          name.compare(name.size() - suffix, suffix, kNoteSuffix) == 0) {
        notes.push_back(archive + "/" + name);
      }
    }
    ::closedir(dir);
  }
  for (const std::string& note : notes) {
    const Moved moved{note.substr(0, note.size() - (sizeof(kNoteSuffix) - 1)), note};
    const std::string local_path = read_note(note);
    if (!is_regular(moved.aside)) {
      ::unlink(note.c_str());  // killed before the move: nothing was moved
      continue;
    }
    // An unsafe note is left on disk, with its aside.
    if (!safe_local_path(local_path)) continue;
    if (put_back(local_path, moved)) continue;
    const std::optional<IndexedImage> record = index.image_at(local_path);
    // The place is taken: the aside goes only if the index's record finds the file there Whole;
    // otherwise both stay.
    if (record && check_file(index.full_path(local_path), *record).result == FileCheck::Result::Whole) {
      ::unlink(moved.aside.c_str());
      ::unlink(note.c_str());
    }
  }
}

void RepairAside::move_aside(const std::vector<FileCheck>& problems) {
  const std::string stem = ArchiveIndex::archive_folder(folder_) + "/" + kPrefix +
                           std::to_string(::getpid()) + "-";
  std::size_t n = 0;
  for (const FileCheck& check : problems) {
    const std::string& local_path = check.image.local_path;
    if (moved_.count(local_path) > 0 || !is_regular(folder_ + "/" + local_path)) continue;
    Moved moved;
    do {
      moved.aside = stem + std::to_string(n++);
      moved.note = moved.aside + kNoteSuffix;
    } while (exists(moved.aside) || exists(moved.note));
    // The note first: a kill between the two leaves a note naming nothing moved.
    {
      std::ofstream note(moved.note, std::ios::binary | std::ios::trunc);
      note << local_path;
      note.flush();
      // A note that failed to write is removed and the file stays in place.
      if (!note) {
        ::unlink(moved.note.c_str());
        continue;
      }
    }
    if (::rename((folder_ + "/" + local_path).c_str(), moved.aside.c_str()) != 0) {
      ::unlink(moved.note.c_str());
      continue;
    }
    moved_[local_path] = moved;
  }
}

void RepairAside::settle(const std::string& local_path, bool whole) {
  const auto moved = moved_.find(local_path);
  if (moved == moved_.end()) return;
  // Whole: the fetch replaced the file, so aside and note go; otherwise the old file returns if
  // its place is free, and a failed put_back leaves both for recover.
  if (whole) {
    ::unlink(moved->second.aside.c_str());
    ::unlink(moved->second.note.c_str());
  } else {
    put_back(local_path, moved->second);
  }
  moved_.erase(moved);
}

bool RepairAside::put_back(const std::string& local_path, const Moved& moved) const {
  const std::string place = folder_ + "/" + local_path;
  // Whatever the fetch left under the name is not replaced.
  if (exists(place) || ::rename(moved.aside.c_str(), place.c_str()) != 0) return false;
  ::unlink(moved.note.c_str());
  return true;
}

}  // namespace pixhoard
