/*
 * Character checks on host and port text. is_plain_host accepts either a bracketed run of hex
 * digits, colons and dots, or a non-empty run of letters, digits, dots and hyphens. port_number
 * reads plain decimal digits into the range 1 to 65535.
 */
#include "net/host_and_port.h"

namespace pixhoard {
namespace {

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

bool is_ipv6_char(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
         c == '.';
}

}  // namespace

bool is_plain_host(std::string_view host) {
  // "[]" alone fails this size test, then fails the plain check on its '['.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    for (std::size_t i = 1; i + 1 < host.size(); ++i) {
      if (!is_ipv6_char(host[i])) return false;
    }
    return true;
  }
  if (host.empty()) return false;
  for (const char c : host) {
    if (!is_host_char(c)) return false;
  }
  return true;
}

std::optional<int> port_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int port = 0;
  for (const char c : text) {
    // Stops before the sum can overflow, however many digits follow.
    if (c < '0' || c > '9' || port > 65535) return std::nullopt;
    port = port * 10 + (c - '0');
  }
  // "0" and "00" reach this check as 0 and are refused, while "080" gives 80.
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace pixhoard
