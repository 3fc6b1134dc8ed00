#pragma once
// The commands. Each returns the exit status or throws CliError.

#include "cli/cli_options.h"

namespace pixhoard::cli {

int run_albums(const CliOptions& options);
int run_fetch(const CliOptions& options);
// The current API's sign-in (PIXHOARD_API=2 only).
int run_login(const CliOptions& options);
int run_logout(const CliOptions& options);

}  // namespace pixhoard::cli
