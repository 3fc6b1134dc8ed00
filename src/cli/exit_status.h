#pragma once
// The exit statuses a script can test, and the error that carries one out of
// any depth of the command line.

#include <stdexcept>
#include <string>

namespace pixhoard::cli {

enum ExitStatus : int {
  kAllDone = 0,       // every image stored or skipped
  kSomeFailed = 1,    // the run went through, some images failed
  kUsage = 2,         // the command line, the environment or a password source is unusable
  kNoService = 3,     // login refused or service unreachable
  // The archive index is damaged, missing or empty beside stored files, or
  // the folder held an archive at the last run and holds none now.
  kArchiveUnusable = 4,
  kFolderInUse = 5,   // another run (of this host or another) holds the output folder
  kSignInRefused = 6,  // the kept sign-in is no longer accepted: run 'pixhoard-cli login'
  kInterrupted = 130  // SIGINT or SIGTERM, as a shell reports a Ctrl-C
};

// Ends the command with `status` after printing what() on standard error. The
// text never holds a secret: callers name an option, never echo its value.
class CliError : public std::runtime_error {
 public:
  CliError(ExitStatus status, const std::string& text) : std::runtime_error(text), status_(status) {}
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
};

inline CliError usage_error(const std::string& text) { return CliError(kUsage, text); }

}  // namespace pixhoard::cli
