#pragma once
// SIGINT and SIGTERM (on Windows: Ctrl+C, Ctrl+Break and closing the console)
// as a stop request. The handler only wakes a thread of ours, which calls the
// stop routine: it may do what a handler may not (take locks, abort
// transfers). A second signal ends the process at once with status 130. The
// platform's half (stop_signals_posix.cpp, stop_signals_windows.cpp) makes the
// handler and the wait for it.
//
// One instance at a time, made on the main thread before any other thread.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace pixhoard::cli {

class StopSignals {
 public:
  StopSignals();
  // Puts the default handlers back and ends the thread.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The routine a signal runs, on the bridge's thread; runs at once when a
  // signal came before it was set. An empty routine stops calling the old one,
  // and returns only once the old one is not running.
  void on_stop(std::function<void()> routine);
  bool stop_requested() const { return requested_.load(); }
  // Turns true at the first signal, before the routine runs: for code that
  // polls a flag rather than takes a routine.
  const std::atomic<bool>& stop_flag() const { return requested_; }

 private:
  void watch();
  // Waits for the handler: true for a signal, false once the destructor asks
  // the thread to end.
  static bool wait_for_signal();

  std::thread watcher_;
  std::mutex mutex_;
  std::function<void()> routine_;
  std::atomic<bool> requested_{false};
};

}  // namespace pixhoard::cli
