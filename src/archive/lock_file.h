#pragma once
// A lock held through an open file: the system lets it go when the process
// ends, killed or not. The file also carries a line of text from its holder
// (its process ID), readable by a run that finds the lock taken.

#include <cstdint>
#include <string>

namespace pixhoard {

class LockFile {
 public:
  LockFile() = default;
  // Lets the lock go.
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Opens the file at `path`, made when missing and never through a link, and
  // takes its lock without waiting. 0; EWOULDBLOCK when another opening holds
  // it, one of this process included (the file stays open for text()); or the
  // errno value of the failure.
  int take(const std::string& path);

  // The holder's text, as far as it fits a line; "" when none.
  std::string text() const;
  // Replaces the file's text; a courtesy that the lock does not depend on.
  void write(const std::string& text);

 private:
  std::intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
};

// This process's ID, as a lock file names its holder.
std::int64_t current_process_id();

}  // namespace pixhoard
