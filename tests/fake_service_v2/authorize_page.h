#pragma once
// The page a person sees in the browser when approving the program: what it
// asked for and, large, the six-digit code to type back into the program.

#include <string>

namespace pixhoard::fake_v2 {

// `access` and `permissions` are the query's own values, shown escaped; the
// code stands in <span id="code">, where a test reads it.
std::string authorize_page(const std::string& access, const std::string& permissions,
                           const std::string& code);
// For a link whose request token is unknown, used or already approved.
std::string stale_authorize_page();

}  // namespace pixhoard::fake_v2
