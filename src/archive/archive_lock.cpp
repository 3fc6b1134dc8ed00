#include "archive/archive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archive/archive_index.h"
#include "archive/shared_file_system.h"

namespace pixhoard {
namespace {

// The holder's process ID as it wrote it, for the message only.
std::string holder_of(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof(text) - 1, 0);
  if (got <= 0) return {};
  std::string pid(text, static_cast<std::size_t>(got));
  const std::size_t end = pid.find_first_not_of("0123456789");
  return pid.substr(0, end);
}

}  // namespace

ArchiveLock::ArchiveLock(const std::string& path, const std::string& output_folder,
                         HostLockTiming timing) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) {
    throw ArchiveIndexError("Cannot open the archive's lock file \"" + path +
                            "\": " + std::strerror(errno));
  }
  // An open file description of its own per lock: a second opening in this
  // process is refused as another process's would be.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    const std::string holder = holder_of(fd_);
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK) {
      throw ArchiveBusy("Another Pixhoard run is using the output folder \"" + output_folder +
                        "\"" + (holder.empty() ? "" : " (process " + holder + ")") +
                        ". Wait until it ends, or choose another folder.");
    }
    throw ArchiveIndexError("Cannot lock the archive's lock file \"" + path +
                            "\": " + std::strerror(error));
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // The process ID is a courtesy for the message above; the lock holds without it.
  if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, pid.data(), pid.size(), 0);
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  if (const std::optional<std::string> share = shared_file_system(folder.empty() ? "." : folder)) {
    share_ = *share;
    try {
      host_lock_ = std::make_unique<HostLock>(path + "-host", output_folder, timing);
    } catch (...) {
      ::close(fd_);
      fd_ = -1;
      throw;
    }
  }
}

ArchiveLock::~ArchiveLock() {
  host_lock_.reset();  // the lock across computers goes first, while this one still holds
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace pixhoard
