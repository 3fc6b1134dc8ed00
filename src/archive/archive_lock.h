#pragma once
// The output folder's lock: one run at a time writes an archive. Held through
// an open file, so the system lets it go when the process ends, killed or not.
// On a share, where that holds on one computer only, a lock file that names
// the computer is taken too (host_lock.h).

#include <memory>
#include <string>

#include "archive/host_lock.h"
#include "archive/lock_file.h"

namespace pixhoard {

class ArchiveLock {
 public:
  // Takes the lock at `path` (made when missing) without waiting, and on a
  // share the lock across computers at `path` + "-host" too. Throws
  // ArchiveBusy, naming `output_folder` and the holder's process (and
  // computer) when known, or ArchiveIndexError when the file cannot be made.
  ArchiveLock(const std::string& path, const std::string& output_folder,
              HostLockTiming timing = {});
  ~ArchiveLock();
  ArchiveLock(const ArchiveLock&) = delete;
  ArchiveLock& operator=(const ArchiveLock&) = delete;

  // The kind of share the folder is on ("NFS", "FUSE"), or "" on a local disk.
  const std::string& share() const { return share_; }

 private:
  LockFile lock_file_;
  std::string share_;
  std::unique_ptr<HostLock> host_lock_;
};

}  // namespace pixhoard
