#include "archive/durable_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "download/part_file.h"

namespace pixhoard {
namespace {

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Makes `folder` and the missing ones above it; each new entry reaches the disk.
void make_folders(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return;
    throw std::runtime_error("Cannot create directory \"" + folder + "\": " + std::strerror(ENOTDIR));
  }
  const std::string parent = parent_of(folder);
  if (parent != folder) make_folders(parent);
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    throw std::runtime_error("Cannot create directory \"" + folder + "\": " + std::strerror(errno));
  }
  sync_folder(parent);
}

// Whether `from` and `to` name one file: on a disk that folds case, a rename
// that changes only the case of a name finds its target taken by itself.
bool same_file(const std::string& from, const std::string& to) {
  struct stat a {};
  struct stat b {};
  return ::lstat(from.c_str(), &a) == 0 && ::lstat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// 0, or the errno of the failure; EEXIST when `to` is taken.
int rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP && error != EEXIST) return error;
  // A file system without the flag: only this run writes the archive (it
  // holds the lock), so a look first is as good.
  if (exists(to) && !same_file(from, to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

bool durable_rename(const std::string& from, const std::string& to) {
  const std::string to_parent = parent_of(to);
  make_folders(to_parent);
  const int error = rename_no_replace(from, to);
  if (error == EEXIST) return false;
  if (error != 0) {
    throw std::runtime_error("Cannot rename \"" + from + "\" to \"" + to +
                             "\": " + std::strerror(error));
  }
  sync_folder(to_parent);
  const std::string from_parent = parent_of(from);
  if (from_parent != to_parent) sync_folder(from_parent);
  return true;
}

}  // namespace pixhoard
