#include "cli/stop_signals.h"

namespace pixhoard::cli {

void StopSignals::on_stop(std::function<void()> routine) {
  std::function<void()> run_now;
  {
    const std::lock_guard lock(mutex_);
    routine_ = std::move(routine);
    if (routine_ && requested_.load()) run_now = routine_;
  }
  if (run_now) run_now();
}

void StopSignals::watch() {
  while (wait_for_signal()) {
    requested_.store(true);
    // Under the lock: on_stop() with an empty routine waits until this is done.
    const std::lock_guard lock(mutex_);
    if (routine_) routine_();
  }
}

}  // namespace pixhoard::cli
