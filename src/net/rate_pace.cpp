/*
 * Keeps one shared reading of the service's rate-limit headers and one tally of time spent
 * waiting, both under one mutex, for every transfer thread of a job. observe stores the last
 * reply's remaining count and reset moment. wait_turn and wait_refused both go through wait, which
 * charges the time against the allowance before sleeping.
 */
#include "net/rate_pace.h"

#include <algorithm>
#include <charconv>

namespace pixhoard {
namespace {

using std::chrono::seconds;

// The whole text must be a decimal number: from_chars takes no leading space or '+', and "12abc"
// or an empty text gives nothing, so a malformed header reads as absent.
std::optional<std::int64_t> number(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// How often a long wait tells the time left.
constexpr seconds kStatusStep{5};

}  // namespace

RateLimitSpent::RateLimitSpent(seconds allowance)
    : HttpError("Gave up: the service's rate limit kept this backup waiting " +
                wait_text(allowance) + " in all (429 Too Many Requests).") {}

// Under two minutes the wait is in seconds, then whole minutes and the rest: 1 gives "1 second",
// 119 gives "119 seconds", 120 gives "2 minutes", 1865 gives "31 minutes 5 seconds". A negative
// wait reads as 0.
std::string wait_text(seconds left) {
  const auto count = std::max<std::int64_t>(left.count(), 0);
  if (count < 120) return std::to_string(count) + (count == 1 ? " second" : " seconds");
  const std::int64_t minutes = count / 60;
  const std::int64_t rest = count % 60;
  return std::to_string(minutes) + " minutes" +
         (rest == 0 ? std::string() : " " + std::to_string(rest) + " seconds");
}

RatePace::RatePace(int transfers, seconds allowance)
    : transfers_(std::max(transfers, 1)), allowance_(allowance) {}

seconds RatePace::waited() const {
  std::lock_guard lock(mutex_);
  return waited_;
}

void RatePace::observe(const HttpError::Headers& headers) {
  const std::optional<std::int64_t> remaining =
      number(header_value(headers, "x-ratelimit-remaining"));
  if (!remaining) return;
  std::optional<std::int64_t> reset = number(header_value(headers, "x-ratelimit-reset"));
  const std::int64_t now_epoch =
      std::chrono::duration_cast<seconds>(now().time_since_epoch()).count();
  // Epoch seconds as documented; a small number reads as seconds from now.
  if (reset && *reset < 1'000'000'000) *reset += now_epoch;
  std::lock_guard lock(mutex_);
  remaining_ = remaining;
  // Without a usable reset, a short breath rather than no pause at all.
  reset_ = reset.value_or(now_epoch + 1);
}

void RatePace::wait_turn(const std::atomic<bool>* stop) {
  // At most three waits. After each, a reset now past clears the count and the next round returns;
  // a reset still ahead, moved by another thread's observe, waits again.
  for (int round = 0; round < 3; ++round) {
    seconds left{0};
    {
      std::lock_guard lock(mutex_);
      // With no count yet, or more left than transfers that may be in flight, the request goes at
      // once: with transfers 4, a remaining of 5 passes and 4 waits.
      if (!remaining_ || *remaining_ > transfers_) return;
      const std::int64_t now_epoch =
          std::chrono::duration_cast<seconds>(now().time_since_epoch()).count();
      left = seconds(reset_ - now_epoch);
      if (left.count() <= 0) {
        remaining_.reset();  // a new window: the next reply tells its numbers
        return;
      }
    }
    wait(left, "The service's rate limit is nearly reached", "before going on", stop, {});
    std::lock_guard lock(mutex_);
    const std::int64_t now_epoch =
        std::chrono::duration_cast<seconds>(now().time_since_epoch()).count();
    if (reset_ <= now_epoch) remaining_.reset();
  }
}

void RatePace::wait_refused(seconds wait_for, const std::atomic<bool>* stop,
                            const std::function<void()>& meanwhile) {
  wait(wait_for, "The service asks to slow down", "before trying again", stop, meanwhile);
}

void RatePace::wait(seconds duration, const std::string& why, const std::string& then,
                    const std::atomic<bool>* stop, const std::function<void()>& meanwhile) {
  {
    std::lock_guard lock(mutex_);
    // Transfers waiting side by side spend the allowance once, not each.
    const auto steady_now = std::chrono::steady_clock::now();
    const auto until = steady_now + duration;
    const auto from = std::max(steady_now, waiting_until_);
    // Overlapping waits are charged once: A waits 60 s at t, so waiting_until_ is t+60; B asking
    // 60 s at t+10 ends at t+70 and is charged only the 10 s past A's end. Seconds are truncated.
    const seconds spent =
        until > from ? std::chrono::duration_cast<seconds>(until - from) : seconds(0);
    if (waited_ + spent > allowance_) throw RateLimitSpent(allowance_);
    waited_ += spent;
    waiting_until_ = std::max(waiting_until_, until);
  }
  seconds left = duration;
  // A do loop, so even a zero wait reports once; each step is at most kStatusStep with a message
  // before it, so 12 s is announced and slept as 5, 5 and 2.
  do {
    if (on_status) on_status(why + ": waiting " + wait_text(left) + " " + then + ".");
    const seconds step = std::min(left, kStatusStep);
    wait_unless_stopped(step, stop, meanwhile);
    left -= step;
  } while (left.count() > 0);
}

}  // namespace pixhoard
