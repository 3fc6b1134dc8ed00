// Checks for the host and port that a user or the environment hands us, shared by
// every place that builds a URL from them.

#pragma once

#include <optional>
#include <string_view>

namespace pixhoard {

// A name or IPv4 address, or an IPv6 literal in brackets: nothing that could
// change where a URL built from it leads.
bool is_plain_host(std::string_view host);

// The port written in text as decimal digits only, from 1 to 65535; nothing
// for anything else (signs, spaces, an empty text, a number too large).
std::optional<int> port_number(std::string_view text);

}  // namespace pixhoard
