#include <windows.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "cli/exit_status.h"
#include "cli/stop_signals.h"

namespace pixhoard::cli {
namespace {

// The console runs the handler on a thread of its own, not as a signal: it
// may take a lock.
std::mutex g_mutex;
std::condition_variable g_wake;
int g_signals = 0;
int g_reported = 0;  // of g_signals, those the watcher has taken
bool g_quit = false;

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  {
    const std::lock_guard lock(g_mutex);
    if (g_signals > 0) std::_Exit(kInterrupted);
    ++g_signals;
  }
  g_wake.notify_all();
  // Closing the console ends the process as soon as this returns: the run
  // gets the seconds Windows grants to stop and leave its files whole, and
  // ends the process itself.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    ::Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

StopSignals::StopSignals() {
  {
    const std::lock_guard lock(g_mutex);
    g_signals = 0;
    g_reported = 0;
    g_quit = false;
  }
  watcher_ = std::thread([this] { watch(); });
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopSignals::~StopSignals() {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  {
    const std::lock_guard lock(g_mutex);
    g_quit = true;
  }
  g_wake.notify_all();
  watcher_.join();
}

bool StopSignals::wait_for_signal() {
  std::unique_lock lock(g_mutex);
  g_wake.wait(lock, [] { return g_quit || g_signals > g_reported; });
  if (g_quit) return false;
  g_reported = g_signals;
  return true;
}

}  // namespace pixhoard::cli
