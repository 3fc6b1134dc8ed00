#pragma once
// What a power cut leaves of a folder, from the log the preloaded cut shim
// kept (tests/power_cut/cut_shim.cpp): a name given, renamed or linked below
// the folder lasts only when its folder was synced after it (a rename: the
// folder it went to). Everything else is undone, newest first. The bytes of
// files stay as they were: the disk may well have written them.

#include <filesystem>
#include <string>
#include <vector>

namespace pixhoard::cli_test {

struct DiskCall {
  std::string kind;  // MKDIR, CREATE, LINK, RENAME, SYNC
  std::string path;
  std::string to;  // LINK and RENAME: the new name; SYNC of a file: its size
};

struct DiskLog {
  std::vector<DiskCall> calls;
  bool cut = false;  // the process was cut before it ended
};

DiskLog read_disk_log(const std::filesystem::path& file);

// Undoes what the cut loses; returns one line per name lost, for messages.
std::vector<std::string> lose_what_was_not_durable(const DiskLog& log);

}  // namespace pixhoard::cli_test
