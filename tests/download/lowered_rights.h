#pragma once
// Tests of folders that cannot be written run as root on the build machines,
// where folder rights would not stop a write. While one of these lives, the
// calling thread (and any thread it starts) works without the capabilities that
// override file rights, as an ordinary user would.

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace download_test {

class LoweredRights {
 public:
  LoweredRights() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2];
    std::memcpy(lowered, saved_, sizeof(saved_));
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      lowered[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
    }
    // Per thread: the raw call leaves the process's other threads as they are.
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~LoweredRights() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }
  LoweredRights(const LoweredRights&) = delete;
  LoweredRights& operator=(const LoweredRights&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

// Whether a folder refuses a new entry to the calling thread right now: the
// precondition of every read-only test, checked rather than assumed.
inline bool refuses_new_entries(const std::string& folder) {
  const std::string probe = folder + "/.probe";
  if (::mkdir(probe.c_str(), 0700) == 0) {
    ::rmdir(probe.c_str());
    return false;
  }
  return true;
}

}  // namespace download_test
