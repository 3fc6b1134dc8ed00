#pragma once
// The output folder's lock: one run at a time writes an archive. Held through
// an open file, so the system lets it go when the process ends, killed or not.

#include <string>

namespace pixhoard {

class ArchiveLock {
 public:
  // Takes the lock at `path` (made when missing) without waiting. Throws
  // ArchiveBusy, naming `output_folder` and the holder's process when known,
  // or ArchiveIndexError when the file cannot be made.
  ArchiveLock(const std::string& path, const std::string& output_folder);
  ~ArchiveLock();
  ArchiveLock(const ArchiveLock&) = delete;
  ArchiveLock& operator=(const ArchiveLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace pixhoard
