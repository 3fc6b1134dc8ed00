#pragma once
// verify --repair: the albums of the files and sidecars verify found at fault
// fetched again through the archive, as a full fetch of those albums would,
// so that what comes is recorded as any fetch records it; then each held to
// its record again.

#include <string>

#include "archive/archive_verify.h"
#include "cli/cli_options.h"

namespace pixhoard::cli {

// Puts back first what a killed repair left aside. Then prints "repaired"
// or "not repaired" for each fault of `report`. Returns the
// exit status: kAllDone when every one is repaired, kInterrupted when a
// signal stopped the fetch, kSomeFailed otherwise. Throws CliError when the
// folder is busy with another run (kFolderInUse) or the index cannot be
// written (kArchiveUnusable), unless `report` is clean.
int repair_archive(const CliOptions& options, const std::string& folder, const VerifyReport& report);

}  // namespace pixhoard::cli
