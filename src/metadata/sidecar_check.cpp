/*
 * Reads sidecars through one opener that refuses links and anything but regular files. The file is
 * then either hashed whole with MD5 in 64 KiB blocks or read up to a byte limit. check_sidecar
 * wraps the hash read and turns each outcome, thrown read errors included, into a SidecarState. In
 * every reader a missing file gives nothing rather than an error.
 */
#include "metadata/sidecar_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pixhoard {
namespace {

std::runtime_error read_error(const std::string& path, const char* why) {
  return std::runtime_error("Cannot read sidecar \"" + path + "\": " + why);
}

// The regular file at `path`, open for reading; -1 when there is no file of that name.
int open_sidecar(const std::string& path) {
  // O_NOFOLLOW: a link placed under the sidecar's name is never read through.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // Only ENOENT counts as no file; with O_NOFOLLOW a link under the name fails with another
    // errno and so throws.
    if (errno == ENOENT) return -1;
    throw read_error(path, std::strerror(errno));
  }
  struct stat info {};
  // fstat on the open descriptor checks the very file that was opened, so a FIFO or device that
  // O_NONBLOCK let open is closed and refused here.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw read_error(path, "not a regular file");
  }
  return fd;
}

}  // namespace

std::string sidecar_hash(const std::string& content) {
  return QCryptographicHash::hash(QByteArrayView(content.data(), static_cast<qsizetype>(content.size())),
                                  QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

std::optional<std::string> current_sidecar_hash(const std::string& path) {
  const int fd = open_sidecar(path);
  if (fd < 0) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Md5);
  std::string block(1 << 16, '\0');
  ssize_t got = 0;
  // A return of 0 ends the loop at end of file, while a negative one leaves got below zero with
  // errno set.
  while ((got = ::read(fd, block.data(), block.size())) > 0) {
    hash.addData(QByteArrayView(block.data(), got));
  }
  // errno is saved before close, which may overwrite it.
  const int error = errno;
  ::close(fd);
  if (got < 0) throw read_error(path, std::strerror(error));
  return hash.result().toHex().toStdString();
}

std::optional<std::string> read_sidecar(const std::string& path, std::size_t limit) {
  const int fd = open_sidecar(path);
  if (fd < 0) return std::nullopt;
  // One byte past the limit tells a file that is too long, whatever its size said.
  std::string content(limit + 1, '\0');
  std::size_t have = 0;
  ssize_t got = 0;
  // The loop stops once limit + 1 bytes are in: with a limit of 10 it reads at most 11, and an
  // 11th byte marks the file as too long.
  while (have < content.size() &&
         (got = ::read(fd, content.data() + have, content.size() - have)) > 0) {
    have += static_cast<std::size_t>(got);
  }
  const int error = errno;
  ::close(fd);
  if (got < 0) throw read_error(path, std::strerror(error));
  if (have > limit) return std::nullopt;
  content.resize(have);
  return content;
}

SidecarState check_sidecar(const std::string& path, const std::string& expected_hash,
                           std::string* why) {
  try {
    const std::optional<std::string> hash = current_sidecar_hash(path);
    if (!hash) return SidecarState::Missing;
    // Both sides are lower-case hex from toHex, so a stored hash in another case would read as
    // Changed.
    return *hash == expected_hash ? SidecarState::AsWritten : SidecarState::Changed;
  } catch (const std::runtime_error& e) {
    // why may be null; the caller still gets Unreadable.
    if (why) *why = e.what();
    return SidecarState::Unreadable;
  }
}

}  // namespace pixhoard
