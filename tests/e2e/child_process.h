#pragma once
// A child process for the end-to-end test: started with its own environment,
// its standard error collected line by line, stopped when the object goes.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pixhoard::e2e {

class ChildProcess {
 public:
  // `env` is added to (and overrides) this process's environment.
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // True once a line of its output (stdout or stderr) contains `text`.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout);
  std::string output() const;
  // The exit status once it has ended, or -1 when `timeout` passed first.
  int wait_for_exit(std::chrono::milliseconds timeout);
  bool running();

 private:
  void read_output(int fd);

  pid_t pid_ = -1;
  int status_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
};

}  // namespace pixhoard::e2e
