#pragma once
// One pace for every request of a job: what the service's rate-limit headers
// say is left, and the time spent waiting for it. Requests from every
// transfer thread share one RatePace, so that together they slow down before
// the service refuses them rather than each finding out alone.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "net/http_client.h"

namespace pixhoard {

// The waits for a rate limit have, in all, reached the job's allowance.
class RateLimitSpent : public HttpError {
 public:
  explicit RateLimitSpent(std::chrono::seconds allowance);
};

class RatePace {
 public:
  using SystemClock = std::chrono::system_clock;

  // `transfers`: requests that may be in flight at once. `allowance`: the
  // waiting, in all, after which every request fails with RateLimitSpent.
  explicit RatePace(int transfers = 1,
                    std::chrono::seconds allowance = std::chrono::minutes(30));

  // Before a request: while the last reply left `transfers` requests or fewer,
  // waits until the reply's X-RateLimit-Reset. Throws HttpError(kRequestStopped)
  // on a stop, RateLimitSpent once the allowance is used up.
  void wait_turn(const std::atomic<bool>* stop = nullptr);
  // Reads X-RateLimit-Remaining and X-RateLimit-Reset of any reply.
  void observe(const HttpError::Headers& headers);
  // A refused request's Retry-After, waited in full: RateLimitSpent at once
  // when it would pass the allowance.
  void wait_refused(std::chrono::seconds wait, const std::atomic<bool>* stop = nullptr,
                    const std::function<void()>& meanwhile = {});

  std::chrono::seconds waited() const;

  // Told each wait and, while it lasts, the time left ("... 42 seconds").
  // Set before the first request; called from the waiting thread.
  std::function<void(const std::string&)> on_status;
  // Replaceable for tests: the service's epoch clock as this computer reads it.
  std::function<SystemClock::time_point()> now = [] { return SystemClock::now(); };

 private:
  void wait(std::chrono::seconds duration, const std::string& why, const std::string& then,
            const std::atomic<bool>* stop, const std::function<void()>& meanwhile);

  const int transfers_;
  const std::chrono::seconds allowance_;
  mutable std::mutex mutex_;
  std::optional<std::int64_t> remaining_;
  std::int64_t reset_ = 0;  // epoch seconds
  std::chrono::seconds waited_{0};
  std::chrono::steady_clock::time_point waiting_until_{};
};

// A wait in words: "42 seconds", "1 second", "31 minutes 5 seconds".
std::string wait_text(std::chrono::seconds left);

}  // namespace pixhoard
