#include "archive/file_md5.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace pixhoard {

std::string file_md5(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Cannot read file \"" + path + "\": " + std::strerror(errno));
  // The whole file is read once, front to back.
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  QCryptographicHash hash(QCryptographicHash::Md5);
  std::vector<char> block(1 << 20);
  ssize_t got = 0;
  while ((got = ::read(fd, block.data(), block.size())) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    hash.addData(QByteArrayView(block.data(), got));
  }
  const int error = errno;
  ::close(fd);
  if (got < 0) throw std::runtime_error("Cannot read file \"" + path + "\": " + std::strerror(error));
  return hash.result().toHex().toStdString();
}

}  // namespace pixhoard
