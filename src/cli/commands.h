#pragma once
// The commands. Each returns the exit status or throws CliError.

#include "cli/cli_options.h"

namespace pixhoard::cli {

int run_albums(const CliOptions& options);
int run_fetch(const CliOptions& options);
// The current API's sign-in (PIXHOARD_API=2 only).
int run_login(const CliOptions& options);
int run_logout(const CliOptions& options);
// The automatic backup: a systemd user timer, or the crontab line.
int run_schedule(const CliOptions& options);
// The archive in the output folder, from its index; no request is sent.
int run_status(const CliOptions& options);
// verify --repair signs in and fetches what it found missing or damaged.
int run_verify(const CliOptions& options);

}  // namespace pixhoard::cli
