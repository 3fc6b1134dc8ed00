#pragma once
// The steps both commands take to log in: whose account, its password, and the login.

#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/service_link.h"

namespace pixhoard::cli {

// -u, else the user name the window saved; CliError(kUsage) when neither.
std::string chosen_user(const CliOptions& options);
// The password from the first source that applies (see password_source.h).
std::string password_for(const CliOptions& options, const std::string& user);
// Overwrites the text before it is freed, so no copy of a secret lingers.
void forget(std::string& secret);
// Reads the user's password, logs in through the link and forgets the password
// again, also when the login fails; returns the album list in the window's order.
std::vector<AlbumRef> log_in(ServiceLink& link, const CliOptions& options, const std::string& user);

}  // namespace pixhoard::cli
