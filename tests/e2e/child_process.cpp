/*
 * Starts a program in a forked child with the caller's variables merged over this process's
 * environment, and sends its stdout and stderr into one pipe. A reader thread drains that pipe
 * into output_ under mutex_ and signals changed_; wait_for_output sleeps on changed_, and output()
 * copies the text under the same lock. running() reaps the child without blocking and caches its
 * exit status in status_; wait_for_exit polls it. The destructor signals the child's process
 * group, then joins the reader.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace pixhoard::e2e {

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env) {
  // Entries without '=' are skipped and `env` wins on a clash, e.g. HOME=/a in environ plus {HOME:
  // /b} gives HOME=/b.
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env) merged[name] = value;
  std::vector<std::string> env_entries;
  for (const auto& [name, value] : merged) env_entries.push_back(name + "=" + value);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env_entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the executed program; the dup2 copies made below do not
  // carry the flag, so stdout and stderr survive execve.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, STDIN_FILENO);
    // A process group of its own lets the destructor's kill(-pid_) reach the child and anything it
    // starts.
    setpgid(0, 0);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // Without closing the parent's write end, read would never see end of file.
  close(fds[1]);
  reader_ = std::thread([this, fd = fds[0]] { read_output(fd); });
}

ChildProcess::~ChildProcess() {
  if (running()) {
    kill(-pid_, SIGTERM);
    if (wait_for_exit(std::chrono::seconds(5)) == -1) {
      kill(-pid_, SIGKILL);
      wait_for_exit(std::chrono::seconds(5));
    }
  }
  if (reader_.joinable()) reader_.join();
}

void ChildProcess::read_output(int fd) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    output_.append(buffer, static_cast<std::size_t>(n));
    changed_.notify_all();
  }
  close(fd);
}

bool ChildProcess::wait_for_output(const std::string& text, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate runs before any wait, so text already collected returns true at once; it scans
  // the whole buffer, so text split across two reads still matches.
  return changed_.wait_for(lock, timeout,
                           [&] { return output_.find(text) != std::string::npos; });
}

std::string ChildProcess::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

bool ChildProcess::running() {
  // Once status_ is set the child has been reaped, so waitpid is not called again.
  if (status_ != -1 || pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    // Death by signal N gives 128 + N, e.g. SIGTERM (15) gives 143.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

int ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

}  // namespace pixhoard::e2e
