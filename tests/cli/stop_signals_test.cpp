// The user's stop request (SIGINT; Ctrl+C on Windows) reaches the stop routine
// on a thread of ours, on both platforms.
#include "cli/stop_signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "stop_request.h"

namespace pixhoard::cli {
namespace {

// Waits up to `limit` for `done`, which the routine sets under `mutex`.
bool wait_until(std::mutex& mutex, std::condition_variable& wake, const bool& done,
                std::chrono::seconds limit) {
  std::unique_lock lock(mutex);
  return wake.wait_for(lock, limit, [&] { return done; });
}

TEST(StopSignals, AStopRequestRunsTheRoutine) {
  StopSignals signals;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopped = false;
  signals.on_stop([&] {
    const std::lock_guard lock(mutex);
    stopped = true;
    wake.notify_all();
  });
  EXPECT_FALSE(signals.stop_requested());
  if (!test::request_stop()) GTEST_SKIP() << "no console to send Ctrl+C in";
  ASSERT_TRUE(wait_until(mutex, wake, stopped, std::chrono::seconds(30)));
  EXPECT_TRUE(signals.stop_requested());
  EXPECT_TRUE(signals.stop_flag().load());
}

// A request before the routine is set is not lost: the routine runs when set.
TEST(StopSignals, ARoutineSetAfterTheRequestRunsAtOnce) {
  StopSignals signals;
  if (!test::request_stop()) GTEST_SKIP() << "no console to send Ctrl+C in";
  for (int i = 0; i < 3000 && !signals.stop_requested(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(signals.stop_requested());
  bool ran = false;
  signals.on_stop([&] { ran = true; });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace pixhoard::cli
