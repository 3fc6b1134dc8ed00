#pragma once
// The --proxy value: "http://[user:password@]host:port", nothing else.

#include <string>

#include "net/http_client.h"

namespace pixhoard::cli {

// User and password are percent-decoded; an IPv6 host stays in its brackets.
// Throws CliError(kUsage) without repeating the text, which may hold a password.
ProxySettings parse_proxy_url(const std::string& text);

}  // namespace pixhoard::cli
