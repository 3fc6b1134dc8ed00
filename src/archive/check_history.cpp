/*
 * Turns a verify report into a check record, decides from the index's history whether another
 * check is due, and adds a record to an output folder's index. check_record_of and check_due only
 * read; record_check_when_free opens its own writable index and turns its ArchiveIndexError into a
 * message instead of letting it escape.
 */
#include "archive/check_history.h"

#include "archive/archive_index.h"

namespace pixhoard {

CheckRecord check_record_of(const VerifyReport& report, std::int64_t started, std::int64_t ended) {
  CheckRecord check;
  check.started = started;
  check.ended = ended;
  check.files = static_cast<std::int64_t>(report.files);
  check.bytes = report.bytes;
  // Problems hold only Missing or Damaged results, since Whole ones are never kept, so each
  // problem counts in exactly one of the two totals.
  for (const FileCheck& problem : report.problems) {
    (problem.result == FileCheck::Result::Missing ? check.missing : check.damaged) += 1;
  }
  check.sidecars = static_cast<std::int64_t>(report.sidecars);
  check.sidecars_missing = static_cast<std::int64_t>(report.sidecar_count(SidecarState::Missing));
  check.sidecars_edited = static_cast<std::int64_t>(report.sidecar_count(SidecarState::Changed));
  check.sidecars_unreadable =
      static_cast<std::int64_t>(report.sidecar_count(SidecarState::Unreadable));
  return check;
}

// every_days 30 gives 2,592,000 seconds, so a check whose start is t becomes due once now reaches
// t + 2,592,000; the widening to int64 before multiplying keeps a large every_days from
// overflowing int.
bool check_due(ArchiveIndex& index, std::int64_t now, int every_days) {
  std::int64_t since = 0;
  if (const std::optional<CheckRecord> last = index.last_check()) {
    since = last->started;
  } else if (const std::optional<RunRecord> first = index.first_run()) {
    // A new archive is checked a period after its first backup, not right
    // after it, which just wrote and checked every file.
    since = first->started;
  } else {
    return false;
  }
  return now - since >= std::int64_t{every_days} * 24 * 60 * 60;
}

std::string record_check_when_free(const std::string& output_folder, const CheckRecord& check) {
  // Tested first so that opening with write access is never what creates a missing index.
  if (!ArchiveIndex::exists(output_folder)) return "the folder has no archive index";
  // An ArchiveIndexError from opening or from add_check becomes the returned message; the empty
  // string means the record was written.
  try {
    ArchiveIndex index(output_folder, ArchiveIndex::Access::Write);
    index.add_check(check);
    return {};
  } catch (const ArchiveIndexError& e) {
    return e.what();
  }
}

}  // namespace pixhoard
