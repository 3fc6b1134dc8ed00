/*
 * Parses the --proxy value into ProxySettings from the left: the scheme, then credentials up to
 * the last '@', then host and port split at the last ':'. percent_decoded undoes %XX in user and
 * password. Every rejection goes through bad_proxy, whose message gives only the reason.
 */
#include "cli/proxy_url.h"

#include <strings.h>

#include <optional>
#include <string_view>

#include "cli/exit_status.h"
#include "net/host_and_port.h"

namespace pixhoard::cli {
namespace {

CliError bad_proxy(const std::string& why) {
  return usage_error("--proxy must be http://[user:password@]host:port (" + why + ")");
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(const std::string& text, const char* part) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" at the end fails, while "a%41" gives "a" and then
    // 'A', skipping the two digits.
    const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) throw bad_proxy(std::string("a % in the ") + part + " needs two hex digits");
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace

ProxySettings parse_proxy_url(const std::string& text) {
  static constexpr char kScheme[] = "http://";
  constexpr std::size_t kSchemeSize = sizeof(kScheme) - 1;
  if (text.size() < kSchemeSize || ::strncasecmp(text.c_str(), kScheme, kSchemeSize) != 0) {
    throw bad_proxy("only http:// proxies");
  }
  std::string rest = text.substr(kSchemeSize);
  // One trailing slash is allowed and dropped; any other '/', '?' or '#' counts as a path.
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.find_first_of("/?#") != std::string::npos) throw bad_proxy("no path");

  ProxySettings params;
  // The last "@": a password may hold one when it is not encoded.
  const std::size_t at = rest.rfind('@');
  if (at != std::string::npos) {
    const std::string credentials = rest.substr(0, at);
    // The first ':' splits, so the user cannot hold a raw ':' but the password can; e.g.
    // "u:p@ss@host:8080" gives user u and password p@ss.
    const std::size_t colon = credentials.find(':');
    if (colon == std::string::npos) throw bad_proxy("user and password go together");
    params.user = percent_decoded(credentials.substr(0, colon), "user");
    params.password = percent_decoded(credentials.substr(colon + 1), "password");
    if (params.user.empty()) throw bad_proxy("the user is empty");
    rest = rest.substr(at + 1);
  }
  const std::size_t colon = rest.rfind(':');
  // The last ':' is taken so that "[::1]:8080" splits after the bracket; for "[::1]" that colon
  // lies inside the brackets and the port counts as missing. An empty rest stops at npos before
  // front() is read.
  if (colon == std::string::npos || (rest.front() == '[' && rest.find(']') > colon)) {
    throw bad_proxy("the port is missing");
  }
  params.host = rest.substr(0, colon);
  if (!is_plain_host(params.host)) throw bad_proxy("the host is not a name or address");
  // Everything after the last ':' goes to port_number; no value from it means a bad port.
  const std::optional<int> port = port_number(std::string_view(rest).substr(colon + 1));
  if (!port) throw bad_proxy("the port is a number from 1 to 65535");
  params.port = *port;
  return params;
}

}  // namespace pixhoard::cli
