/*
 * Makes the POSIX half of StopSignals with a pipe. The handler writes one byte into it, and the
 * watcher thread blocks reading it, so everything a stop needs runs on that thread, not in the
 * handler. The destructor writes a quit byte to end that wait.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "cli/exit_status.h"
#include "cli/stop_signals.h"

namespace pixhoard::cli {
namespace {

constexpr char kSignalled = 's';
constexpr char kQuit = 'q';

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_signals = 0;

extern "C" void on_signal(int) {
  // Async-signal-safe only: a counter, write() and _exit().
  if (g_signals > 0) ::_exit(kInterrupted);
  g_signals = 1;
  // write() may change errno, and the code the signal interrupted may still read it.
  const int saved_errno = errno;
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &kSignalled, 1);
  errno = saved_errno;
}

void set_handler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals() {
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot make the signal pipe");
  g_signals = 0;
  watcher_ = std::thread([this] { watch(); });
  // The handler is set last, so the pipe and its reader exist before any signal can reach it.
  set_handler(on_signal);
}

StopSignals::~StopSignals() {
  set_handler(SIG_DFL);
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &kQuit, 1);
  watcher_.join();
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

bool StopSignals::wait_for_signal() {
  for (;;) {
    char byte = 0;
    const ssize_t n = ::read(g_pipe[0], &byte, 1);
    // A read that a signal interrupts is retried. End of file, an error or the quit byte all
    // return false.
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && byte == kSignalled;
  }
}

}  // namespace pixhoard::cli
