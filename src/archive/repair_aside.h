#pragma once
// What is left of each damaged file while a repair fetches it again:
// moved out of the fetch's way to "<output>/.pixhoard/repair-<pid>-<n>", with
// a note "repair-<pid>-<n>.from" naming its place, and kept until a whole file
// has taken that place. A repair killed half way leaves both behind; the next
// repair puts them back first, so nothing is ever less than before.

#include <map>
#include <string>
#include <vector>

#include "archive/archive_verify.h"

namespace pixhoard {

class ArchiveIndex;

class RepairAside {
 public:
  explicit RepairAside(std::string folder) : folder_(std::move(folder)) {}
  // Every file not settled goes back to its place.
  ~RepairAside();
  RepairAside(const RepairAside&) = delete;
  RepairAside& operator=(const RepairAside&) = delete;

  // What a killed repair left: back to its place when that is empty, gone
  // when a file the index holds whole is there now, else left for later.
  // Only with the folder's lock held.
  void recover(ArchiveIndex& index);
  // Each problem's regular file, moved aside.
  void move_aside(const std::vector<FileCheck>& problems);
  // A whole file is at `local_path` again (`whole`), or nothing better came.
  void settle(const std::string& local_path, bool whole);

 private:
  struct Moved {
    std::string aside;
    std::string note;
  };
  bool put_back(const std::string& local_path, const Moved& moved) const;

  std::string folder_;
  std::map<std::string, Moved> moved_;  // by local path
};

}  // namespace pixhoard
