#include "cli/service_link.h"

#include <cstdio>

#include "cli/album_selection.h"
#include "cli/exit_status.h"
#include "cli/proxy_url.h"
#include "service/service_refusal.h"

namespace pixhoard::cli {

ServiceConfig read_service_config() {
  try {
    return ServiceConfig::from_environment();
  } catch (const ConfigError& e) {
    throw usage_error(e.what());
  }
}

std::string one_line(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

ServiceLink::ServiceLink(const CliOptions& options, const ServiceConfig& config)
    : config_(config),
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
