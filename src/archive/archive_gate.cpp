#include "archive/archive_gate.h"

#include <dirent.h>

#include <cerrno>
#include <set>

#include "archive/archive_memory.h"

namespace pixhoard {
namespace {

// Whether `folder` holds nothing but the names in `ours`; false when it is
// there but cannot be read (nothing is taken over that was not seen).
bool holds_only(const std::string& folder, const std::set<std::string>& ours) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return errno == ENOENT;
  bool only = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && ours.count(name) == 0) {
      only = false;
      break;
    }
  }
  ::closedir(dir);
  return only;
}

// Empty, or holding only the archive's folder with nothing of a made index in
// it: the lock and what SQLite leaves beside an index it had begun.
bool holds_only_a_begun_archive(const std::string& output_folder) {
  return holds_only(output_folder, {".pixhoard"}) &&
         holds_only(ArchiveIndex::archive_folder(output_folder),
                    {"lock", "lock-host", "index.db-wal", "index.db-shm", "index.db-journal",
                     "index.db.closed"});
}

}  // namespace

std::string refuse_gone_archive(const std::string& output_folder, bool new_archive) {
  if (new_archive || ArchiveIndex::exists(output_folder)) return {};
  const std::optional<RememberedArchive> remembered = remembered_archive(output_folder);
  if (!remembered) return {};
  if (!remembered->holds_album && holds_only_a_begun_archive(output_folder)) {
    return "The output folder \"" + output_folder +
           "\" was remembered for an archive whose first run ended before any album was "
           "recorded (a power cut or the run killed), and holds nothing of it now: a new archive "
           "is started there.";
  }
  throw ArchiveGone("The output folder \"" + output_folder + "\" held an archive at the last run (" +
                    ArchiveIndex::database_path(output_folder) +
                    ") and holds none now: the disk or share that holds it may not be mounted. "
                    "Nothing was fetched or written.");
}

std::unique_ptr<ArchiveIndex> open_run_archive(const std::string& output_folder, bool new_archive,
                                               std::string* notice) {
  const std::string started_anew = refuse_gone_archive(output_folder, new_archive);
  if (notice != nullptr) *notice = started_anew;
  // The index and its folder are on disk by now: a power cut from here on
  // cannot leave the folder remembered and empty.
  auto index = std::make_unique<ArchiveIndex>(output_folder, ArchiveIndex::Access::Write);
  const std::string id = index->archive_id();
  if (!id.empty()) remember_archive(output_folder, id, index->holds_album());
  return index;
}

void remember_album_held(const std::string& output_folder, const std::string& archive_id) {
  if (!archive_id.empty()) remember_archive(output_folder, archive_id, true);
}

}  // namespace pixhoard
