#pragma once
// The steps both commands take before they log in: whose account, and its password.

#include <string>

#include "cli/cli_options.h"

namespace pixhoard::cli {

// -u, else the user name the window saved; CliError(kUsage) when neither.
std::string chosen_user(const CliOptions& options);
// The password from the first source that applies (see password_source.h).
std::string password_for(const CliOptions& options, const std::string& user);
// Overwrites the text before it is freed, so no copy of a secret lingers.
void forget(std::string& secret);

}  // namespace pixhoard::cli
