#pragma once
// Where the service lives and how to reach it, read from the environment at start-up.

#include <optional>
#include <stdexcept>
#include <string>

#include "net/http_client.h"

namespace pixhoard {

class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The protocol spoken with the service: the old REST API or the current one.
enum class ApiVersion { Rest1_1_1, V2 };

// What the user saved in Preferences (service_settings.h): below the
// environment, above what a packager built in.
struct SavedService {
  std::optional<ApiVersion> api;  // none: the default rule
  std::string api_key;
  std::string api_secret;  // never shown or logged
};

// The application key and secret the environment sets (PIXHOARD_API_KEY,
// PIXHOARD_API_SECRET): when either is set, the pair wins over saved ones.
struct EnvironmentApplication {
  std::string key;
  bool secret_set = false;
};
std::optional<EnvironmentApplication> environment_application();

struct ServiceConfig {
  ApiVersion api = ApiVersion::Rest1_1_1;
  std::string api_host = "api.smugmug.com";
  std::string api_key;
  std::string api_secret;  // the current API's application secret: never shown or logged
  int https_port = 443;
  int http_port = 80;
  std::string ca_file;  // empty: the system's certificate store
  HttpLimits limits;

  // PIXHOARD_API ("1.1.1" or "2"), PIXHOARD_API_HOST, PIXHOARD_API_KEY,
  // PIXHOARD_API_SECRET, PIXHOARD_HTTPS_PORT, PIXHOARD_HTTP_PORT, PIXHOARD_CA_FILE.
  // Throws ConfigError naming the variable whose value is unusable, and for the
  // current API without a key and secret (from the environment or built in).
  static ServiceConfig from_environment() { return resolve({}); }
  // The same over what the user saved. The key and secret go as a pair: the
  // environment's when it sets either, else the saved ones, else those built
  // in. The protocol is PIXHOARD_API, else the saved choice, else the
  // current API when a key and secret are at hand, else 1.1.1.
  static ServiceConfig resolve(const SavedService& saved);

  // The current API's origin: "https://host[:port]".
  std::string v2_origin() const;

  // "https://host[:port]/hack/rest/1.1.1/?" and "http://host[:port]/hack/rest/1.1.1/?";
  // the port appears only when it is not the scheme's default.
  std::string secure_prefix() const;
  std::string plain_prefix() const;
};

}  // namespace pixhoard
