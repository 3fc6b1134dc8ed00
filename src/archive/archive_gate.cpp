#include "archive/archive_gate.h"

#include "archive/archive_memory.h"

namespace pixhoard {

void refuse_gone_archive(const std::string& output_folder, bool new_archive) {
  if (new_archive || ArchiveIndex::exists(output_folder)) return;
  const std::optional<std::string> remembered = remembered_archive(output_folder);
  if (!remembered) return;
  throw ArchiveGone("The output folder \"" + output_folder + "\" held an archive at the last run (" +
                    ArchiveIndex::database_path(output_folder) +
                    ") and holds none now: the disk or share that holds it may not be mounted. "
                    "Nothing was fetched or written.");
}

std::unique_ptr<ArchiveIndex> open_run_archive(const std::string& output_folder, bool new_archive) {
  refuse_gone_archive(output_folder, new_archive);
  auto index = std::make_unique<ArchiveIndex>(output_folder, ArchiveIndex::Access::Write);
  const std::string id = index->archive_id();
  if (!id.empty()) remember_archive(output_folder, id);
  return index;
}

}  // namespace pixhoard
