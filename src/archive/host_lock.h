#pragma once
// The output folder's lock across computers, for a folder on a share: flock
// holds on one computer only, so two machines that mount one NAS would both
// write the archive. A lock file made atomically (O_CREAT|O_EXCL) names the
// computer, process and start of the run holding the folder; a thread touches
// it while the run lasts, and another run takes it over only once it is stale:
// untouched for a few refresh periods, or left by a process of this computer
// that is gone.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace pixhoard {

struct HostLockTiming {
  std::chrono::milliseconds refresh{15'000};  // how often the holder touches the file
  std::chrono::milliseconds stale{90'000};    // untouched this long: its holder is gone
};

// What a lock file says of its holder; fields it does not say well stay empty.
struct HostLockHolder {
  std::string host;
  std::int64_t pid = 0;
  std::int64_t started = 0;  // seconds since the epoch
  std::string token;         // tells one run's lock from another's
  bool operator==(const HostLockHolder&) const = default;
};

// Reads a lock file's text; nothing when it is not one (hostile or cut short).
std::optional<HostLockHolder> parse_host_lock(const std::string& text);
std::string host_lock_text(const HostLockHolder& holder);
// This computer's name, as a lock file gives it.
std::string this_host_name();

class HostLock {
 public:
  // Takes the lock at `path` or throws ArchiveBusy naming `output_folder` and
  // the holder, or ArchiveIndexError when the lock file cannot be made or is
  // not a plain file.
  HostLock(const std::string& path, const std::string& output_folder, HostLockTiming timing = {});
  // Stops touching the file and removes it, when it is still this run's.
  ~HostLock();
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;

  const HostLockHolder& holder() const { return mine_; }

 private:
  bool try_create();
  void take_over_or_refuse(const std::string& output_folder);
  void keep_fresh();
  bool still_mine() const;

  std::string path_;
  HostLockTiming timing_;
  HostLockHolder mine_;
  std::string text_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread refresher_;
};

}  // namespace pixhoard
