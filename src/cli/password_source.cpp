/*
 * Reads the password from the first source that applies, in the order read_password tests them,
 * and cuts it to its first line. The file and command readers throw usage errors that name only
 * the source. The prompt turns off echo on standard input and installs SIGINT and SIGTERM handlers
 * that share g_saved_terminal, so the terminal is put back whether the read ends normally or a
 * signal comes.
 */
#include "cli/password_source.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "cli/exit_status.h"

namespace pixhoard::cli {
namespace {

// A password is a line; anything longer than this is not one.
constexpr std::size_t kMaxRead = 64 * 1024;

std::string from_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw usage_error("cannot read the password file \"" + path + "\": " + std::strerror(errno));
  }
  std::string line;
  // getline stops at LF and first_line then cuts at CR as well, so a CRLF file gives the bare
  // password.
  std::getline(file, line);
  line = first_line(line);
  if (line.empty()) throw usage_error("the password file \"" + path + "\" starts with an empty line");
  return line;
}

std::string from_command(const std::string& command) {
  // Its standard error and input stay ours, so a command can ask for a passphrase.
  std::FILE* pipe = ::popen(command.c_str(), "re");
  if (pipe == nullptr) throw usage_error(std::string("cannot run --password-command: ") + std::strerror(errno));
  std::string output;
  char buffer[4096];
  std::size_t got = 0;
  // Read to the end, so the command never dies of a closed pipe.
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    if (output.size() < kMaxRead) output.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  // A failed pclose, a command ended by a signal and a nonzero exit all fail; only a normal exit
  // has its status named, e.g. "with exit status 2".
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw usage_error("--password-command failed" +
                      (status != -1 && WIFEXITED(status)
                           ? " with exit status " + std::to_string(WEXITSTATUS(status))
                           : std::string()));
  }
  std::string line = first_line(output);
  if (line.empty()) throw usage_error("--password-command printed an empty first line");
  return line;
}

// The terminal as it was before the prompt, for the signal handler to put back.
termios g_saved_terminal{};

// Calls only tcsetattr, write and _exit, which may be used in a signal handler; the newline ends
// the prompt line, and _exit leaves without flushing or running destructors.
extern "C" void restore_terminal_and_exit(int) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
  static const char kNewLine = '\n';
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, &kNewLine, 1);
  ::_exit(kInterrupted);
}

std::string from_prompt(const std::string& user) {
  // Fails when standard input is not a terminal; the setting saved here is what both the handler
  // and the normal path restore.
  if (::tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) {
    throw usage_error("cannot turn off the terminal's echo for the password prompt");
  }
  // A Ctrl-C at the prompt must not leave the terminal without echo.
  struct sigaction restore {};
  // The handlers are installed before echo is turned off, so echo is never off without a handler
  // to restore it.
  restore.sa_handler = restore_terminal_and_exit;
  sigemptyset(&restore.sa_mask);
  struct sigaction old_int {}, old_term {};
  ::sigaction(SIGINT, &restore, &old_int);
  ::sigaction(SIGTERM, &restore, &old_term);

  termios quiet = g_saved_terminal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ICANON keeps line input, so read returns bytes only after Enter; TCSAFLUSH drops anything
  // typed before the prompt.
  quiet.c_lflag |= ICANON;
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGTERM, &old_term, nullptr);
    throw usage_error("cannot turn off the terminal's echo for the password prompt");
  }
  std::fprintf(stderr, "Password for %s: ", user.c_str());
  std::fflush(stderr);
  std::string line;
  char c = 0;
  bool got_line = false;
  while (line.size() < kMaxRead) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    // An interrupted read is retried; end of input or an error stops the loop, and CR or LF ends
    // the password.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n' || c == '\r') {
      got_line = true;
      break;
    }
    line += c;
  }
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_terminal);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGTERM, &old_term, nullptr);
  // Enter was not echoed, so the line end is printed here.
  std::fputc('\n', stderr);
  // Enter on an empty line gives an empty password; only end of input with nothing typed, e.g.
  // Ctrl-D at once, is an error.
  if (!got_line && line.empty()) throw usage_error("no password was typed");
  return line;
}

}  // namespace

std::string first_line(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

std::string read_password(const PasswordSources& sources) {
  const char* variable = std::getenv("PIXHOARD_PASSWORD");
  // A variable that is set but empty counts as absent, and the next source is tried.
  if (variable != nullptr && *variable != '\0') return first_line(variable);
  if (sources.file) return from_file(*sources.file);
  if (sources.command) return from_command(*sources.command);
  if (::isatty(STDIN_FILENO)) return from_prompt(sources.user);
  throw usage_error(
      "no password: set PIXHOARD_PASSWORD, give --password-file FILE or --password-command CMD, "
      "or run on a terminal to be asked");
}

}  // namespace pixhoard::cli
