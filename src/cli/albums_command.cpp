// pixhoard-cli albums: the album list, one entry a line, in the window's order.

#include <cstdio>

#include "cli/account_link.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/login_steps.h"
#include "cli/service_link.h"
#include "cli/stop_signals.h"

namespace pixhoard::cli {
namespace {

int print(const std::vector<AlbumRef>& albums) {
  for (const AlbumRef& album : albums) std::printf("%s\n", album.entry.c_str());
  std::fflush(stdout);
  return kAllDone;
}

// The old API: a login with the password, and the logout that follows it.
int albums_by_login(const CliOptions& options, const ServiceConfig& config) {
  const std::string user = chosen_user(options);
  // Made first and ended last: a signal during the final logout is ours too.
  StopSignals stop_signals;
  ServiceLink link(options, config);
  const std::vector<AlbumRef> albums = log_in(link, options, user);
  if (stop_signals.stop_requested()) return kInterrupted;
  return print(albums);
}

// The current API: the stored sign-in, no user name or password.
int albums_of_account(const CliOptions& options, const ServiceConfig& config) {
  StopSignals stop_signals;
  AccountLink link(options, config, stop_signals.stop_flag());
  const std::vector<AlbumRef> albums = link.albums();
  if (stop_signals.stop_requested()) return kInterrupted;
  return print(albums);
}

}  // namespace

int run_albums(const CliOptions& options) {
  const ServiceConfig config = read_service_config();
  if (config.api == ApiVersion::V2) return albums_of_account(options, config);
  return albums_by_login(options, config);
}

}  // namespace pixhoard::cli
