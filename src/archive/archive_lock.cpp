#include "archive/archive_lock.h"

#include <cerrno>
#include <cstring>

#include "archive/archive_index.h"
#include "archive/shared_file_system.h"

namespace pixhoard {
namespace {

// The holder's process ID as it wrote it, for the message only.
std::string holder_of(const LockFile& lock_file) {
  const std::string text = lock_file.text();
  return text.substr(0, text.find_first_not_of("0123456789"));
}

}  // namespace

ArchiveLock::ArchiveLock(const std::string& path, const std::string& output_folder,
                         HostLockTiming timing) {
  const int error = lock_file_.take(path);
  if (error != 0) {
    if (error == EWOULDBLOCK) {
      const std::string holder = holder_of(lock_file_);
      throw ArchiveBusy("Another Pixhoard run is using the output folder \"" + output_folder +
                        "\"" + (holder.empty() ? "" : " (process " + holder + ")") +
                        ". Wait until it ends, or choose another folder.");
    }
    throw ArchiveIndexError("Cannot lock the archive's lock file \"" + path +
                            "\": " + std::strerror(error));
  }
  // The process ID is a courtesy for the message above; the lock holds without it.
  lock_file_.write(std::to_string(current_process_id()) + "\n");
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  if (const std::optional<std::string> share = shared_file_system(folder.empty() ? "." : folder)) {
    share_ = *share;
    host_lock_ = std::make_unique<HostLock>(path + "-host", output_folder, timing);
  }
}

ArchiveLock::~ArchiveLock() {
  host_lock_.reset();  // the lock across computers goes first, while this one still holds
}

}  // namespace pixhoard
