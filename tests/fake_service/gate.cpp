/*
 * Coordinates deliberate waits with one mutex and one condition variable: every change of state
 * notifies all waiters, and each wait re-checks its own predicate. Holds end through
 * release_generation_ and stalls through stall_generation_; a waiter remembers the generation it
 * began under and leaves once that moves on, while shut_ ends both kinds for good.
 */
#include "gate.h"

namespace pixhoard::fake {

void Gate::hold(const std::string& method_or_path, std::chrono::milliseconds max_wait) {
  const std::lock_guard lock(mutex_);
  // Holding a key again replaces its max_wait; the counter restarts so wait_until_held counts only
  // requests held after this call.
  holds_[method_or_path] = max_wait;
  held_since_hold_ = 0;
}

void Gate::pass(const std::string& method, const std::string& path) {
  std::unique_lock lock(mutex_);
  // An empty method, as for a request outside the REST endpoint, skips straight to the path
  // lookup.
  auto found = method.empty() ? holds_.end() : holds_.find(method);
  if (found == holds_.end()) found = holds_.find(path);
  if (found == holds_.end() || shut_) return;
  const auto deadline = std::chrono::steady_clock::now() + found->second;
  const std::uint64_t generation = release_generation_;
  ++held_since_hold_;
  // Wakes wait_until_held, which waits on the same condition variable.
  changed_.notify_all();
  changed_.wait_until(lock, deadline, [&] { return shut_ || release_generation_ != generation; });
}

void Gate::release() {
  {
    const std::lock_guard lock(mutex_);
    holds_.clear();
    held_since_hold_ = 0;
    ++release_generation_;
    ++stall_generation_;
  }
  changed_.notify_all();
}

bool Gate::wait_until_held(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return held_since_hold_ > 0; });
}

std::uint64_t Gate::stall_ticket() {
  const std::lock_guard lock(mutex_);
  return stall_generation_;
}

bool Gate::stall(std::uint64_t ticket, std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // A ticket older than the current generation makes the predicate true at once, so a stall ended
  // before it began returns false without waiting.
  const bool ended_early =
      changed_.wait_for(lock, duration, [&] { return shut_ || stall_generation_ != ticket; });
  return !ended_early;
}

void Gate::end_stalls() {
  {
    const std::lock_guard lock(mutex_);
    ++stall_generation_;
  }
  changed_.notify_all();
}

void Gate::shut() {
  {
    const std::lock_guard lock(mutex_);
    shut_ = true;
    holds_.clear();
  }
  changed_.notify_all();
}

}  // namespace pixhoard::fake
