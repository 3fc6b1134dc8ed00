// One pace for a job's requests: what the rate-limit headers leave, and the
// allowance of time spent waiting.

#include "net/rate_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace pixhoard {
namespace {

using namespace std::chrono_literals;

// Gives the seconds since the Unix epoch at now plus from_now, as decimal text. This is the
// absolute form x-ratelimit-reset takes in most cases below.
std::string epoch_in(std::chrono::seconds from_now) {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(
          (std::chrono::system_clock::now() + from_now).time_since_epoch())
          .count());
}

// Whether wait_turn waited (and said so) after a reply with these headers,
// for four transfers at once.
TEST(RatePace, WaitsOnlyWhenTheRemainingRequestsAreFewerThanTheTransfers) {
  // With four transfers, a remaining count of 5 does not wait, while 4 or 0 with a future reset
  // does. A past reset, a non-numeric count and a missing count do not wait. The last case gives
  // the reset as a two-second delta instead of an epoch.
  const struct {
    const char* remaining;
    std::chrono::seconds reset_in;
    bool epoch;  // false: the reset as seconds from now
    bool waits;
  } cases[] = {
      {"5", 1s, true, false}, {"4", 2s, true, true},   {"0", 2s, true, true},
      {"0", -5s, true, false}, {"x", 2s, true, false}, {"", 2s, true, false},
      {"0", 2s, false, true},
  };
  for (const auto& c : cases) {
    const std::string reset = c.epoch ? epoch_in(c.reset_in) : std::to_string(c.reset_in.count());
    RatePace pace(4, 60s);
    std::vector<std::string> said;
    pace.on_status = [&said](const std::string& text) { said.push_back(text); };
    HttpError::Headers headers;
    if (*c.remaining) headers.emplace_back("x-ratelimit-remaining", c.remaining);
    headers.emplace_back("x-ratelimit-reset", reset);
    pace.observe(headers);
    const auto started = std::chrono::steady_clock::now();
    pace.wait_turn();
    const auto took = std::chrono::steady_clock::now() - started;
    if (c.waits) {
      ASSERT_FALSE(said.empty()) << c.remaining << " " << reset;
      EXPECT_NE(said.front().find("rate limit is nearly reached: waiting"), std::string::npos)
          << said.front();
      // A reset two seconds off is truncated to whole seconds, so at least one second of waiting
      // is required.
      EXPECT_GE(took, 1s) << "went before the reset";
      EXPECT_GT(pace.waited(), 0s);
    } else {
      EXPECT_TRUE(said.empty()) << c.remaining << " " << reset << ": " << said.front();
    }
  }
}

// With a three-second allowance, a one-second wait is spent, and a five-second wait would exceed
// it and throws. A reset an hour away also throws, and its message names the three-second
// allowance.
TEST(RatePace, TheAllowanceEndsEveryWaitBeyondIt) {
  RatePace pace(1, 3s);
  pace.wait_refused(1s);
  EXPECT_EQ(pace.waited(), 1s);
  EXPECT_THROW(pace.wait_refused(5s), RateLimitSpent);
  pace.observe({{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", epoch_in(3600s)}});
  try {
    pace.wait_turn();
    ADD_FAILURE() << "waited an hour";
  } catch (const RateLimitSpent& spent) {
    EXPECT_NE(std::string(spent.what()).find("rate limit kept this backup waiting 3 seconds"),
              std::string::npos)
        << spent.what();
  }
}

// The stop flag is already set, so a ten-minute wait must throw kRequestStopped at once; five
// seconds bounds "at once".
TEST(RatePace, AStopEndsAWaitAtOnce) {
  RatePace pace(1, 3600s);
  std::atomic<bool> stop{true};
  const auto started = std::chrono::steady_clock::now();
  try {
    pace.wait_refused(600s, &stop);
    ADD_FAILURE() << "no stop";
  } catch (const HttpError& error) {
    EXPECT_STREQ(error.what(), kRequestStopped);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// Below two minutes the text uses seconds alone, singular for one. From 120 it uses minutes and
// leftover seconds: 1865 is 31 × 60 + 5.
TEST(RatePace, WaitsInWords) {
  const struct {
    long long seconds;
    const char* text;
  } cases[] = {{0, "0 seconds"}, {1, "1 second"}, {119, "119 seconds"},
               {120, "2 minutes"}, {1865, "31 minutes 5 seconds"}};
  for (const auto& c : cases) EXPECT_EQ(wait_text(std::chrono::seconds(c.seconds)), c.text);
}

}  // namespace
}  // namespace pixhoard
