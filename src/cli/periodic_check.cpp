/*
 * Runs the archive check that fetch --verify-every asks for and words its result for standard
 * error. check_if_due opens the index for writing, asks check_due whether a check is owed, runs
 * verify_archive and stores the record with add_check. check_problem_text turns the record's
 * counts into a short phrase.
 */
#include "cli/periodic_check.h"

#include <cstdio>
#include <ctime>

#include "archive/archive_index.h"
#include "archive/check_history.h"

namespace pixhoard::cli {

std::optional<CheckRecord> check_if_due(const std::string& output_folder, int every_days) {
  // Zero or negative days turn the check off, and a folder without an archive index is not opened
  // at all.
  if (every_days <= 0 || !ArchiveIndex::exists(output_folder)) return std::nullopt;
  try {
    ArchiveIndex index(output_folder, ArchiveIndex::Access::Write);
    // The start time is taken before check_due, so the due test and the stored record share one
    // time.
    const std::int64_t started = std::time(nullptr);
    if (!check_due(index, started, every_days)) return std::nullopt;
    std::fprintf(stderr, "pixhoard-cli: checking the archive (the last check is %d days old or more)\n",
                 every_days);
    const VerifyReport report = verify_archive(index);
    const CheckRecord check = check_record_of(report, started, std::time(nullptr));
    index.add_check(check);
    const std::string problem = check_problem_text(check);
    std::fprintf(stderr, "pixhoard-cli: checked %lld files: %s\n",
                 static_cast<long long>(check.files),
                 problem.empty() ? "all whole" : (problem + "; 'pixhoard-cli verify' lists them").c_str());
    return check;
  } catch (const ArchiveIndexError& e) {
    std::fprintf(stderr, "pixhoard-cli: the archive was not checked: %s\n", e.what());
    return std::nullopt;
  }
}

std::string check_problem_text(const CheckRecord& check) {
  std::string text;
  const auto add = [&text](std::int64_t count, const char* what) {
    // Zero counts are left out and the rest joined with commas, singular only for one; e.g. 1
    // missing and 2 damaged give "1 file missing, 2 files damaged".
    if (count == 0) return;
    text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
  };
  add(check.missing, check.missing == 1 ? "file missing" : "files missing");
  add(check.damaged, check.damaged == 1 ? "file damaged" : "files damaged");
  add(check.sidecars_missing, check.sidecars_missing == 1 ? "sidecar missing" : "sidecars missing");
  add(check.sidecars_unreadable,
      check.sidecars_unreadable == 1 ? "sidecar unreadable" : "sidecars unreadable");
  return text;
}

}  // namespace pixhoard::cli
