#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "archive/lock_file.h"

namespace pixhoard {
namespace {

constexpr std::size_t kTextLimit = 256;

}  // namespace

LockFile::~LockFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

int LockFile::take(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errno;
  handle_ = fd;
  // An open file description of its own per lock: a second opening in this
  // process is refused as another process's would be.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EAGAIN ? EWOULDBLOCK : errno;
  return 0;
}

std::string LockFile::text() const {
  if (handle_ < 0) return {};
  char text[kTextLimit] = {};
  const ssize_t got = ::pread(static_cast<int>(handle_), text, sizeof(text), 0);
  return got <= 0 ? std::string() : std::string(text, static_cast<std::size_t>(got));
}

void LockFile::write(const std::string& text) {
  const int fd = static_cast<int>(handle_);
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, text.data(), text.size(), 0);
}

std::int64_t current_process_id() { return ::getpid(); }

}  // namespace pixhoard
