#pragma once
// The service settings as the command line reads them, and the words it
// prints about the service.

#include <string>

#include "service/service_config.h"

namespace pixhoard::cli {

// The window's warning when the plain endpoint is chosen.
inline constexpr const char* kPlainEndpointWarning =
    "SSL security will not be used. Beware that your password will be transmitted without "
    "encryption.";

// The service settings from the environment, else as the window's
// Preferences saved them; CliError(kUsage) naming the variable at fault.
ServiceConfig read_service_config();

// A client error text on one line: curl's detail may run to a second.
std::string one_line(const std::string& text);

}  // namespace pixhoard::cli
