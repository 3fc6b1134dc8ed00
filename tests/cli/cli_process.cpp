/*
 * Runs the pixhoard-cli executable as a child process, either on a pseudo-terminal that carries
 * its input and both outputs, or with separate pipes for standard output and error plus an
 * optional input pipe. Reader threads copy each stream into out_ or err_ under mutex_ and signal
 * changed_, so wait_for can block until some text appears. wait polls waitpid and keeps the first
 * status it gets. The destructor kills a child that is still running, then closes the input and
 * joins the readers. run_cli runs one call to the end with a one-minute limit.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace pixhoard::cli_test {
namespace {

// What the child inherits from us: the search path and the sanitizers' settings.
std::vector<std::string> environment_of(const std::map<std::string, std::string>& env) {
  // Inherited values go in first, so any variable the call names replaces the parent's. The map
  // also sorts the names and keeps one entry per name.
  std::map<std::string, std::string> merged;
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) merged[name] = value;
  }
  for (const auto& [name, value] : env) merged[name] = value;
  std::vector<std::string> entries;
  for (const auto& [name, value] : merged) entries.push_back(name + "=" + value);
  return entries;
}

// Made before fork(): between fork() and exec the child may only make
// async-signal-safe calls, and allocating memory is not one.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  // The pointers point into the strings' own buffers, so the strings must outlive this vector and
  // stay unchanged. execve needs the trailing null.
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

CliProcess::CliProcess(const CliCall& call) {
  std::vector<std::string> argv = {PIXHOARD_CLI_EXECUTABLE};
  argv.insert(argv.end(), call.args.begin(), call.args.end());
  std::vector<std::string> env = environment_of(call.env);
  const std::vector<char*> args = pointers_to(argv);
  const std::vector<char*> envp = pointers_to(env);
  // If execve fails, _exit(127) ends the child at once, so it never runs the parent's test code or
  // its exit handlers.
  const auto exec_child = [&] {
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  };

  if (call.input == Input::Terminal) {
    // The terminal is the child's input, output and error at once.
    pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) exec_child();
    // Only one reader is started here: the terminal mixes standard error into out_.
    readers_.emplace_back([this] { read_into(terminal_, out_); });
    return;
  }

  // in_pipe stays {-1, -1} unless the call asks for a pipe. The child tests this to choose
  // /dev/null instead.
  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  // O_CLOEXEC keeps the pipe ends out of the executed program. dup2 clears that flag on the
  // copies, so only descriptors 0, 1 and 2 reach it.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0 ||
      (call.input == Input::Pipe && ::pipe2(in_pipe, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setpgid(0, 0);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    if (in_pipe[0] >= 0) {
      ::dup2(in_pipe[0], STDIN_FILENO);
    } else {
      const int null_in = ::open("/dev/null", O_RDONLY);
      if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
    }
    exec_child();
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (in_pipe[0] >= 0) ::close(in_pipe[0]);
  // This stays -1 without an input pipe, so type() throws.
  input_ = in_pipe[1];
  readers_.emplace_back([this, fd = out_pipe[0]] { read_into(fd, out_); });
  readers_.emplace_back([this, fd = err_pipe[0]] { read_into(fd, err_); });
}

CliProcess::~CliProcess() {
  // The zero timeout makes one check without blocking. A child still running is killed and reaped
  // before the readers are joined, since they write into this object.
  if (!wait(std::chrono::milliseconds(0))) {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(10));
  }
  close_input();
  drain();
}

void CliProcess::read_into(int fd, std::string& sink) {
  char buffer[4096];
  for (;;) {
    // Each chunk is appended under the lock and wakes any wait_for. The loop ends on end of file
    // or on an error other than EINTR.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A terminal whose child has gone reads EIO.
    if (n <= 0) break;
    const std::lock_guard lock(mutex_);
    sink.append(buffer, static_cast<std::size_t>(n));
    changed_.notify_all();
  }
  ::close(fd);
}

std::optional<int> CliProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The loop polls every 5 ms until the deadline. status_ is cached, so later calls return it
  // without calling waitpid again. A signal death becomes 128 plus its number: SIGKILL (9) gives
  // 137.
  while (!status_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

void CliProcess::send_signal(int signal_number) {
  // Once the child is reaped its pid can be reused, so no signal is sent after that.
  if (!status_) ::kill(pid_, signal_number);
}

bool CliProcess::wait_for(const std::string& sink_name, const std::string& text,
                          std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Any name other than "out" selects err_. The predicate is checked before the first wait, so
  // text that has already arrived returns true at once.
  const std::string& sink = sink_name == "out" ? out_ : err_;
  return changed_.wait_for(lock, timeout, [&] { return sink.find(text) != std::string::npos; });
}

bool CliProcess::wait_for_output(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for("out", text, timeout);
}

bool CliProcess::wait_for_error(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for("err", text, timeout);
}

void CliProcess::type(const std::string& text) {
  const int fd = terminal_ >= 0 ? terminal_ : input_;
  if (fd < 0) throw std::logic_error("the child has no terminal and no input pipe");
  // A child that has gone must fail the test, not kill it.
  static const bool pipe_signal_ignored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)pipe_signal_ignored;
  // A short or failed write is neither retried nor reported.
  [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
}

void CliProcess::close_input() {
  // Resetting to -1 makes a second call, as from the destructor, close nothing.
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

std::string CliProcess::out() const {
  const std::lock_guard lock(mutex_);
  return out_;
}

std::string CliProcess::err() const {
  const std::lock_guard lock(mutex_);
  return err_;
}

void CliProcess::drain() {
  for (std::thread& reader : readers_) {
    // Joining waits for each stream to reach end of file. The joinable check lets run_cli and then
    // the destructor both call this.
    if (reader.joinable()) reader.join();
  }
}

CliResult run_cli(const CliCall& call) {
  CliProcess process(call);
  CliResult result;
  // A child still running after a minute is killed and reported with status -1.
  const std::optional<int> status = process.wait(std::chrono::minutes(1));
  if (!status) {
    process.send_signal(SIGKILL);
    process.wait(std::chrono::seconds(10));
  }
  result.status = status.value_or(-1);
  // The readers are joined first so that out and err hold everything the child wrote.
  process.drain();
  result.out = process.out();
  result.err = process.err();
  return result;
}

}  // namespace pixhoard::cli_test
