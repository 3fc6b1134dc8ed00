#pragma once
// fetch --verify-every DAYS: after the run, when the archive's last check is
// that old, every file is read again and the result recorded, under the
// folder's lock like the run itself.

#include <optional>
#include <string>

#include "archive/archive_records.h"

namespace pixhoard::cli {

// The check made, or nothing when none was due or the folder could not be
// held (said on standard error).
std::optional<CheckRecord> check_if_due(const std::string& output_folder, int every_days);

// "2 files damaged, 1 missing": what a check found, for a notice; empty when clean.
std::string check_problem_text(const CheckRecord& check);

}  // namespace pixhoard::cli
