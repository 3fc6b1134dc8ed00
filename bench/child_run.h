#pragma once
// A program run quietly by a benchmark: its exit status, its time and its
// peak resident memory.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "curl_loop.h"

namespace bench {

struct ChildRun {
  int status = -1;  // exit status; -1 when killed by a signal
  double seconds = 0;
  double peak_mb = 0;  // wait4's ru_maxrss
};

// Runs `argv` with its output thrown away; with `env` as its whole
// environment, or, when empty, this one's (and argv[0] looked up in PATH).
inline ChildRun run_child(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    if (env.empty()) {
      ::execvp(args[0], args.data());
    } else {
      ::execve(args[0], args.data(), envp.data());
    }
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  ChildRun run;
  run.seconds = seconds_since(start);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

}  // namespace bench
