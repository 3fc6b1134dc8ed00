/*
 * Carries out each file operation with POSIX calls, returning 0 on success or the errno the
 * failing call left. Streams are opened with close-on-exec, through O_CLOEXEC or fopen's "e" mode.
 * Renaming without replacing uses Linux's renameat2.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "download/file_ops.h"

namespace pixhoard::file_ops {
namespace {

Kind kind_from(const struct stat& info) {
  // Only plain files count as File, so a symbolic link seen through lstat is Other.
  if (S_ISREG(info.st_mode)) return Kind::File;
  if (S_ISDIR(info.st_mode)) return Kind::Folder;
  return Kind::Other;
}

}  // namespace

int create_new(const std::string& path, std::FILE** stream) {
  // The mode gives the finished image the same rights as any file the user makes.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // O_CREAT with O_EXCL fails with EEXIST when the name exists, even as a symbolic link.
  if (fd < 0) return errno;
  *stream = ::fdopen(fd, "wb");
  if (*stream == nullptr) {
    // Saved first, because close and unlink may overwrite errno.
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return error;
  }
  return 0;
}

int open_for_reading(const std::string& path, std::FILE** stream) {
  *stream = ::fopen(path.c_str(), "rbe");
  return *stream == nullptr ? errno : 0;
}

// fsync only sees bytes that reached the descriptor, so the caller must have flushed the stream.
int sync_file(std::FILE* stream) { return ::fsync(::fileno(stream)) == 0 ? 0 : errno; }

int sync_folder(const std::string& folder) {
  // O_DIRECTORY makes anything but a folder fail with ENOTDIR.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

int rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // A kernel or file system without RENAME_NOREPLACE answers EINVAL or ENOSYS. Both are reported
  // as ENOTSUP.
  if (errno == EINVAL || errno == ENOSYS) return ENOTSUP;
  return errno;
}

int rename_replace(const std::string& from, const std::string& to) {
  // POSIX rename replaces an existing file in one step.
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int hard_link(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int remove_folder(const std::string& path) { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }

// The mode is narrowed by the process's umask.
int make_folder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // The device and inode pair names a file. If either lstat fails, the answer is false.
  return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

Kind kind_of(const std::string& path) {
  struct stat info {};
  // Any lstat failure, not only ENOENT, reads as Missing.
  return ::lstat(path.c_str(), &info) == 0 ? kind_from(info) : Kind::Missing;
}

Kind target_kind_of(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link whose target is gone is Missing.
  return ::stat(path.c_str(), &info) == 0 ? kind_from(info) : Kind::Missing;
}

int list_folder(const std::string& folder, std::vector<std::string>* names) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return errno;
  // readdir returns null both at the end and on an error, and only an error sets errno.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  // A failure here may leave `names` partly filled.
  const int error = errno;
  ::closedir(dir);
  return error;
}

}  // namespace pixhoard::file_ops
