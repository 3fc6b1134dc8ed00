#include "service/service_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace pixhoard {
namespace {

constexpr std::string_view kDefaultHost = "api.smugmug.com";
constexpr std::string_view kPath = "/hack/rest/1.1.1/?";

// A packager may build the current API's application key and secret in.
#ifndef PIXHOARD_BUILTIN_API_KEY
#define PIXHOARD_BUILTIN_API_KEY ""
#endif
#ifndef PIXHOARD_BUILTIN_API_SECRET
#define PIXHOARD_BUILTIN_API_SECRET ""
#endif

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

bool is_ipv6_char(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
         c == '.';
}

// The host goes into every request URL as it is, so it must hold nothing that
// could change where the URL leads: a name or IPv4 address, or an IPv6 literal
// in brackets.
bool is_plain_host(const std::string& host) {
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

int port_from(const char* variable, int fallback) {
  const std::optional<std::string> text = env(variable);
  if (!text) return fallback;
  int port = 0;
  bool digits_only = !text->empty();
  for (const char c : *text) {
    if (c < '0' || c > '9' || port > 65535) {
      digits_only = false;
      break;
    }
    port = port * 10 + (c - '0');
  }
  if (!digits_only || port < 1 || port > 65535) {
    throw ConfigError(std::string(variable) + " must be a port number from 1 to 65535, not \"" +
                      *text + "\".");
  }
  return port;
}

bool is_readable_file(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream file(path, std::ios::binary);
  return file.is_open() && file.peek() != std::ifstream::traits_type::eof();
}

std::string prefix(std::string_view scheme, const std::string& host, int port, int default_port) {
  std::string text(scheme);
  text += "://";
  text += host;
  if (port != default_port) text += ":" + std::to_string(port);
  text += kPath;
  return text;
}

}  // namespace

ServiceConfig ServiceConfig::from_environment() {
  ServiceConfig config;
  const std::string host = env("PIXHOARD_API_HOST").value_or(std::string());
  config.api_host = host.empty() ? std::string(kDefaultHost) : host;
  if (!is_plain_host(config.api_host)) {
    throw ConfigError("PIXHOARD_API_HOST must be a host name or address, not \"" + config.api_host +
                      "\".");
  }
  const std::string api = env("PIXHOARD_API").value_or(std::string());
  if (api == "2") {
    config.api = ApiVersion::V2;
  } else if (!api.empty() && api != "1.1.1") {
    throw ConfigError("PIXHOARD_API must be 1.1.1 or 2, not \"" + api + "\".");
  }
  config.api_key = env("PIXHOARD_API_KEY").value_or(std::string());
  if (config.api == ApiVersion::V2) {
    config.api_secret = env("PIXHOARD_API_SECRET").value_or(std::string());
    if (config.api_key.empty() && config.api_secret.empty()) {
      config.api_key = PIXHOARD_BUILTIN_API_KEY;
      config.api_secret = PIXHOARD_BUILTIN_API_SECRET;
    }
    if (config.api_key.empty() || config.api_secret.empty()) {
      throw ConfigError(
          "PIXHOARD_API=2 needs the application's key and secret in PIXHOARD_API_KEY and "
          "PIXHOARD_API_SECRET; README.md's section \"Signing in to the current API\" says "
          "where to get them.");
    }
  }
  config.https_port = port_from("PIXHOARD_HTTPS_PORT", 443);
  config.http_port = port_from("PIXHOARD_HTTP_PORT", 80);
  config.ca_file = env("PIXHOARD_CA_FILE").value_or(std::string());
  if (!config.ca_file.empty() && !is_readable_file(config.ca_file)) {
    throw ConfigError("PIXHOARD_CA_FILE must name a readable file of certificates, not \"" +
                      config.ca_file + "\".");
  }
  return config;
}

std::string ServiceConfig::secure_prefix() const {
  return prefix("https", api_host, https_port, 443);
}

std::string ServiceConfig::v2_origin() const {
  std::string origin = "https://" + api_host;
  if (https_port != 443) origin += ":" + std::to_string(https_port);
  return origin;
}

std::string ServiceConfig::plain_prefix() const { return prefix("http", api_host, http_port, 80); }

void ServiceConfig::require_rest_api() const {
  if (api == ApiVersion::V2) {
    throw ConfigError(
        "PIXHOARD_API=2: the current API is not yet available in this program's window or "
        "command line. Unset PIXHOARD_API (or set it to 1.1.1).");
  }
}

}  // namespace pixhoard
