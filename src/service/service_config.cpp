/*
 * Builds a ServiceConfig from the environment first, then what the user saved, with the
 * compiled-in key and secret as the last resort. resolve works in a fixed order. It sets the host,
 * then the key and secret as a pair, then the protocol, which can depend on whether that pair is
 * complete, then the ports and the certificate file. It throws ConfigError at the first unusable
 * value. The prefix helpers turn the host and ports into request URLs and leave out any port equal
 * to the scheme's default.
 */
#include "service/service_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "net/host_and_port.h"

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

// An unset variable gives nullopt, but one set to an empty string gives an empty string, so each
// caller decides whether empty counts as unset.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// An unset variable yields the fallback. A set one, even an empty one, goes through port_number,
// and a value it refuses raises ConfigError quoting the variable and its text.
int port_from(const char* variable, int fallback) {
  const std::optional<std::string> text = env(variable);
  if (!text) return fallback;
  const std::optional<int> port = port_number(*text);
  if (!port) {
    throw ConfigError(std::string(variable) + " must be a port number from 1 to 65535, not \"" +
                      *text + "\".");
  }
  return *port;
}

// Passing an error_code keeps is_regular_file from throwing. A regular file that cannot be opened
// or has zero bytes (peek returns eof) counts as unreadable.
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

// Returns something when either variable is set. The key is empty when only the secret is set, and
// only the presence of a non-empty secret is reported, never its value.
std::optional<EnvironmentApplication> environment_application() {
  const std::optional<std::string> key = env("PIXHOARD_API_KEY");
  const std::optional<std::string> secret = env("PIXHOARD_API_SECRET");
  if (!key && !secret) return std::nullopt;
  return EnvironmentApplication{key.value_or(std::string()), secret && !secret->empty()};
}

ServiceConfig ServiceConfig::resolve(const SavedService& saved) {
  ServiceConfig config;
  const std::string host = env("PIXHOARD_API_HOST").value_or(std::string());
  config.api_host = host.empty() ? std::string(kDefaultHost) : host;
  if (!is_plain_host(config.api_host)) {
    throw ConfigError("PIXHOARD_API_HOST must be a host name or address, not \"" + config.api_host +
                      "\".");
  }
  const std::optional<std::string> env_key = env("PIXHOARD_API_KEY");
  const std::optional<std::string> env_secret = env("PIXHOARD_API_SECRET");
  std::string key;
  std::string secret;
  // Either variable being set, even to an empty string, makes the environment's pair win whole, so
  // an environment key is never combined with a saved secret.
  if (env_key || env_secret) {
    key = env_key.value_or(std::string());
    secret = env_secret.value_or(std::string());
  } else if (!saved.api_key.empty()) {
    key = saved.api_key;
    secret = saved.api_secret;
  }
  // Built-in values apply only when both halves are still empty; a key found without a secret
  // keeps its half-pair.
  if (key.empty() && secret.empty()) {
    key = PIXHOARD_BUILTIN_API_KEY;
    secret = PIXHOARD_BUILTIN_API_SECRET;
  }
  const std::string api = env("PIXHOARD_API").value_or(std::string());
  if (api == "2") {
    config.api = ApiVersion::V2;
  } else if (api == "1.1.1") {
    config.api = ApiVersion::Rest1_1_1;
  } else if (!api.empty()) {
    throw ConfigError("PIXHOARD_API must be 1.1.1 or 2, not \"" + api + "\".");
  } else if (saved.api) {
    config.api = *saved.api;
  } else {
    // Once the program has what the current API needs, it speaks that.
    config.api = !key.empty() && !secret.empty() ? ApiVersion::V2 : ApiVersion::Rest1_1_1;
  }
  // The old API takes the key alone; the secret is the current API's.
  config.api_key = key;
  // Only V2 stores the secret; for Rest1_1_1, api_secret stays empty even when one was found.
  if (config.api == ApiVersion::V2) {
    config.api_secret = secret;
    if (config.api_key.empty() || config.api_secret.empty()) {
      // When the environment supplied the pair, the message names the unset variable; otherwise it
      // speaks of the saved or missing value.
      const bool from_environment = env_key || env_secret;
      const std::string chosen = !api.empty() ? "PIXHOARD_API=2"
                                 : saved.api  ? "The current API (2), chosen in Preferences,"
                                              : "The current API (2)";
      const std::string what = config.api_key.empty() && config.api_secret.empty()
                                   ? "neither is set"
                               : config.api_key.empty()
                                   ? (from_environment ? "PIXHOARD_API_KEY is not set"
                                                       : "the key is missing")
                                   : (from_environment ? "PIXHOARD_API_SECRET is not set"
                                                       : "no secret is kept for the saved key");
      throw ConfigError(
          chosen + " needs the application's key and secret, and " + what +
          ". Set them in PIXHOARD_API_KEY and PIXHOARD_API_SECRET, or in the window's Preferences "
          "(Backup overview); README.md's section \"Using today's service\" says where to get them.");
    }
  }
  config.https_port = port_from("PIXHOARD_HTTPS_PORT", 443);
  config.http_port = port_from("PIXHOARD_HTTP_PORT", 80);
  // An empty or unset PIXHOARD_CA_FILE leaves ca_file empty; a non-empty one must name a non-empty
  // regular file.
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

// Unlike the prefixes, no path is appended, so the result has no trailing slash.
std::string ServiceConfig::v2_origin() const {
  std::string origin = "https://" + api_host;
  if (https_port != 443) origin += ":" + std::to_string(https_port);
  return origin;
}

std::string ServiceConfig::plain_prefix() const { return prefix("http", api_host, http_port, 80); }

}  // namespace pixhoard
