#pragma once
// A run's archive, opened before anything is asked of the service or written:
// a folder that held an archive at its last run and holds none now (a disk
// or share not mounted, its bare mount point left behind) is refused rather
// than filled with a second copy of the whole account.
//
// A folder remembered for an archive that never recorded an album, and that
// holds nothing now but what such an archive's first run leaves (its lock, the
// index's journals), is no lost backup: a first run cut short, by a power cut
// or a kill, before its index was on disk. A new archive is started there and
// the user told so, so that a scheduled backup goes on by itself; nothing
// there could be hidden by it or lost. A folder holding anything else is
// refused as before.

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
// Returns what the user must hear of a new archive started in place of one
// that never held an album (above); empty otherwise.
std::string refuse_gone_archive(const std::string& output_folder, bool new_archive);

// refuse_gone_archive (its notice to `notice` when given), then the index
// opened for writing (see ArchiveIndex; durable before this returns), its ID
// remembered for the folder from now on (another archive mounted there is no
// fault: it is the one remembered then), with whether it holds an album.
std::unique_ptr<ArchiveIndex> open_run_archive(const std::string& output_folder, bool new_archive,
                                               std::string* notice = nullptr);

// The archive's first album is recorded: the folder is remembered as holding
// one, and an empty folder there is refused from now on.
void remember_album_held(const std::string& output_folder, const std::string& archive_id);

}  // namespace pixhoard
