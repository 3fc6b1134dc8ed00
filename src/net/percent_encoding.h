#pragma once
// Percent-encoding as both protocols need it: the 1.1.1 API's parameter values
// and the current API's signed URLs and OAuth parameters.

#include <string>
#include <string_view>

namespace pixhoard {

// Every byte outside RFC 3986's unreserved set as "%XX" (upper-case hex), so
// "&", "=", "#", "+", "%" and spaces reach the service intact.
std::string percent_encode(std::string_view text);

}  // namespace pixhoard
