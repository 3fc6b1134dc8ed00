#pragma once
// The real pixhoard-cli as a child process: a clean environment of our
// choosing, standard output and error kept apart, and standard input from
// /dev/null, a pipe the test writes to, or a terminal of its own. Every wait is bounded;
// a child still running when the object goes is killed.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pixhoard::cli_test {

enum class Input { Null, Pipe, Terminal };

struct CliCall {
  std::vector<std::string> args;             // after the program's name
  std::map<std::string, std::string> env;    // the whole environment but PATH
  Input input = Input::Null;
};

class CliProcess {
 public:
  explicit CliProcess(const CliCall& call);
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // Exit status (128 + signal when killed), or nullopt when `timeout` passed.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void send_signal(int signal_number);
  // True once standard output (or, on a terminal, the terminal) holds `text`.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout);
  bool wait_for_error(const std::string& text, std::chrono::milliseconds timeout);
  // Types on the child's terminal or writes to its input pipe.
  void type(const std::string& text);
  // Ends the child's input (Input::Pipe only): it reads the end of the input next.
  void close_input();

  // Waits until the child's output has all been read; only once it has ended.
  void drain();

  std::string out() const;
  std::string err() const;

 private:
  void read_into(int fd, std::string& sink);
  bool wait_for(const std::string& sink_name, const std::string& text,
                std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  std::optional<int> status_;
  int terminal_ = -1;
  int input_ = -1;  // the writing end of the input pipe
  std::vector<std::thread> readers_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_;
  std::string err_;
};

struct CliResult {
  int status = -1;  // -1: did not end in time (and was killed)
  std::string out;
  std::string err;
};

// Runs to the end, at most a minute.
CliResult run_cli(const CliCall& call);

}  // namespace pixhoard::cli_test
