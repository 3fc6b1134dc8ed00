#pragma once
// The two commands. Each returns the exit status or throws CliError.

#include "cli/cli_options.h"

namespace pixhoard::cli {

int run_albums(const CliOptions& options);
int run_fetch(const CliOptions& options);

}  // namespace pixhoard::cli
