#pragma once
// A run's archive, opened before anything is asked of the service or written:
// a folder that held an archive at its last run and holds none now (a disk
// or share not mounted, its bare mount point left behind) is refused rather
// than filled with a second copy of the whole account.

#include <memory>
#include <string>

#include "archive/archive_index.h"

namespace pixhoard {

// The folder held an archive and holds none now. what() names the folder and
// says what it likely means; each front end adds how to start anew there.
class ArchiveGone : public ArchiveIndexError {
 public:
  using ArchiveIndexError::ArchiveIndexError;
};

// Throws ArchiveGone, unless `new_archive` says a new one is wanted there.
void refuse_gone_archive(const std::string& output_folder, bool new_archive);

// refuse_gone_archive, then the index opened for writing (see ArchiveIndex),
// its ID remembered for the folder from now on (another archive mounted
// there is no fault: it is the one remembered then).
std::unique_ptr<ArchiveIndex> open_run_archive(const std::string& output_folder, bool new_archive);

}  // namespace pixhoard
