#include "cli/service_link.h"

#include <cstdio>

#include "cli/album_selection.h"
#include "cli/exit_status.h"
#include "cli/proxy_url.h"
#include "service/service_refusal.h"

namespace pixhoard::cli {
namespace {

ServiceConfig config_from_environment() {
  try {
    ServiceConfig config = ServiceConfig::from_environment();
    return config;
  } catch (const ConfigError& e) {
    throw usage_error(e.what());
  }
}

// The client's error texts may run to a second line of curl's detail.
std::string one_line(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

}  // namespace

ServiceLink::ServiceLink(const CliOptions& options)
    : config_(config_from_environment()),
      client_(HttpClient::Options{config_.ca_file, config_.limits}),
      session_(config_, client_) {
  if (options.proxy) client_.set_proxy_settings(parse_proxy_url(*options.proxy));
  if (options.no_ssl) {
    session_.use_plain_endpoint();
    std::fprintf(stderr, "%s\n", kPlainEndpointWarning);
  }
}

ServiceLink::~ServiceLink() {
  if (!session_.logged_in()) return;
  try {
    session_.logout();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pixhoard-cli: logout failed: %s\n", one_line(e.what()).c_str());
  }
}

std::vector<AlbumRef> ServiceLink::login(const std::string& user, const std::string& password) {
  try {
    return window_order(session_.login(user, password));
  } catch (const ServiceRefusal& e) {
    throw CliError(kNoService, one_line(e.what()));
  } catch (const HttpError& e) {
    throw CliError(kNoService, "cannot reach the service: " + one_line(e.what()));
  }
}

}  // namespace pixhoard::cli
