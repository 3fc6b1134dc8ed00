#pragma once
// The words and figures of the plain-text output: the status line, an album's
// line and the summary.

#include <cstdint>
#include <string>

#include "cli/run_tally.h"
#include "download/download_job.h"

namespace pixhoard::cli {

// "512 B", "1.5 KiB", "45.3 MiB".
std::string human_bytes(double bytes);
// "0.4s", "12s", "1m20s", "2h05m".
std::string human_duration(double seconds);

// "Albums 2/5  Images 130/400  120 stored  8 skipped  2 failed  45.3 MiB  3.2 MiB/s  1m20s left"
std::string status_line(const RunTally& tally);

// "(Travel) Paris -12: 40 stored, 2 skipped, 1 failed, 12.3 MiB"; in a dry run
// "(Travel) Paris -12: 40 to fetch, 2 skipped"; "(Travel) Paris -12: no image
// list: <reason>" when the service gave none.
std::string album_line(const AlbumTally& album, bool dry_run);

// One line per image in a dry run: "fetch <path>" or "skip <path>".
std::string dry_run_line(const ImageReport& report);

// The closing lines: what was done, how the run ended, and every failed image
// with its reason.
std::string summary_text(const JobSummary& summary, const RunTally& tally, bool dry_run);

}  // namespace pixhoard::cli
