#pragma once
// The output folder whose archive status and verify read: -o, or the one the
// window saved.

#include <cstdint>
#include <string>

#include "cli/cli_options.h"

namespace pixhoard::cli {

// -o or the saved folder; CliError(kUsage) when it is not an existing folder.
// Whether it holds an archive is the index's to say, with its own words.
std::string existing_output_folder(const CliOptions& options);

// "2026-12-16 13:40:05 UTC" for seconds since the epoch.
std::string utc_time_text(std::int64_t seconds);

}  // namespace pixhoard::cli
