#pragma once
// Where server threads wait on purpose: held requests and stalled replies. Every
// wait is on a condition variable, so release(), end_stalls() and shut() end it
// at once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace pixhoard::fake {

class Gate {
 public:
  void hold(const std::string& method_or_path, std::chrono::milliseconds max_wait);
  // Blocks the calling request while a hold names its method or path.
  void pass(const std::string& method, const std::string& path);
  // Lets held requests go, ends every hold and every stall.
  void release();
  bool wait_until_held(std::chrono::milliseconds timeout);

  // Taken when a request arrives, so that end_stalls() also ends a stall that
  // has not begun yet.
  std::uint64_t stall_ticket();
  // Waits `duration`; false when the wait was ended early, or had been ended
  // since `ticket` was taken.
  bool stall(std::uint64_t ticket, std::chrono::milliseconds duration);
  void end_stalls();

  // Ends every wait for good: the service is stopping.
  void shut();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::chrono::milliseconds> holds_;
  std::uint64_t release_generation_ = 0;
  std::uint64_t stall_generation_ = 0;
  int held_since_hold_ = 0;
  bool shut_ = false;
};

}  // namespace pixhoard::fake
