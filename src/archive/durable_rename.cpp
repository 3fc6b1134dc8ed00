#include "archive/durable_rename.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "download/file_ops.h"
#include "download/part_file.h"

namespace pixhoard {
namespace {

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool exists(const std::string& path) {
  return file_ops::kind_of(path) != file_ops::Kind::Missing;
}

// Makes `folder` and the missing ones above it; each new entry reaches the disk.
void make_folders(const std::string& folder) {
  const file_ops::Kind kind = file_ops::target_kind_of(folder);
  if (kind != file_ops::Kind::Missing) {
    if (kind == file_ops::Kind::Folder) return;
    throw std::runtime_error("Cannot create directory \"" + folder + "\": " + std::strerror(ENOTDIR));
  }
  const std::string parent = parent_of(folder);
  if (parent != folder) make_folders(parent);
  const int error = file_ops::make_folder(folder);
  if (error != 0 && error != EEXIST) {
    throw std::runtime_error("Cannot create directory \"" + folder + "\": " + std::strerror(error));
  }
  sync_folder(parent);
}

// 0, or the errno of the failure; EEXIST when `to` is taken.
int rename_no_replace(const std::string& from, const std::string& to) {
  const int error = file_ops::rename_no_replace(from, to);
  if (error != ENOTSUP && error != EEXIST) return error;
  // A file system without the flag: only this run writes the archive (it
  // holds the lock), so a look first is as good.
  if (exists(to) && !file_ops::same_file(from, to)) return EEXIST;
  return file_ops::rename_replace(from, to);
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
