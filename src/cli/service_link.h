#pragma once
// The service as the command line reaches it: settings from the environment,
// the proxy and the endpoint from the options, the login, and the logout that
// always follows a login that succeeded, whatever happened in between.

#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "net/http_client.h"
#include "service/image_source.h"
#include "service/service_config.h"
#include "service/rest/service_session.h"

namespace pixhoard::cli {

// The window's warning when the plain endpoint is chosen.
inline constexpr const char* kPlainEndpointWarning =
    "SSL security will not be used. Beware that your password will be transmitted without "
    "encryption.";

// The service settings from the environment; CliError(kUsage) naming the
// variable at fault.
ServiceConfig read_service_config();

// A client error text on one line: curl's detail may run to a second.
std::string one_line(const std::string& text);

class ServiceLink {
 public:
  // Applies --proxy and --no-ssl (printing the warning) to the old API's
  // client. Throws CliError(kUsage) for an unusable proxy.
  ServiceLink(const CliOptions& options, const ServiceConfig& config);
  // Logs out when a login succeeded; a failure is only reported.
  ~ServiceLink();
  ServiceLink(const ServiceLink&) = delete;
  ServiceLink& operator=(const ServiceLink&) = delete;

  // Logs in and returns the album list in the window's order. Throws
  // CliError(kNoService) when the service refuses or cannot be reached.
  std::vector<AlbumRef> login(const std::string& user, const std::string& password);

  HttpClient& client() { return client_; }
  ServiceSession& session() { return session_; }

 private:
  ServiceConfig config_;
  HttpClient client_;
  ServiceSession session_;
};

}  // namespace pixhoard::cli
