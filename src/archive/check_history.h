#pragma once
// The archive's record of its checks. A check (verify) only reads the files;
// its result is written under the folder's lock, by whoever may write the
// index at that moment, so that a read command never waits for a run nor
// writes an index a run is writing.

#include <cstdint>
#include <string>

#include "archive/archive_records.h"
#include "archive/archive_verify.h"

namespace pixhoard {

class ArchiveIndex;

CheckRecord check_record_of(const VerifyReport& report, std::int64_t started, std::int64_t ended);

// Whether a check is due: the last one (or, never checked, the first run)
// began `every_days` days or more before `now`. An index with neither has
// nothing to check.
bool check_due(ArchiveIndex& index, std::int64_t now, int every_days);

// Records `check` in the output folder's index when its lock is free and the
// index can be written; never makes an index. Empty when recorded, else why
// not, one line for the user.
std::string record_check_when_free(const std::string& output_folder, const CheckRecord& check);

}  // namespace pixhoard
