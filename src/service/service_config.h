#pragma once
// Where the service lives and how to reach it, read from the environment at start-up.

#include <stdexcept>
#include <string>

#include "service/http_client.h"

namespace pixhoard {

class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ServiceConfig {
  std::string api_host = "api.smugmug.com";
  std::string api_key;
  int https_port = 443;
  int http_port = 80;
  std::string ca_file;  // empty: the system's certificate store
  HttpLimits limits;

  // PIXHOARD_API_HOST, PIXHOARD_API_KEY, PIXHOARD_HTTPS_PORT, PIXHOARD_HTTP_PORT,
  // PIXHOARD_CA_FILE. Throws ConfigError naming the variable whose value is unusable.
  static ServiceConfig from_environment();

  // "https://host[:port]/hack/rest/1.1.1/?" and "http://host[:port]/hack/rest/1.1.1/?";
  // the port appears only when it is not the scheme's default.
  std::string secure_prefix() const;
  std::string plain_prefix() const;
};

}  // namespace pixhoard
