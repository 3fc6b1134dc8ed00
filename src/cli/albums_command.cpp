// pixhoard-cli albums: the album list, one entry a line, in the window's order.

#include <cstdio>

#include "cli/account_link.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/login_steps.h"
#include "cli/service_link.h"
#include "cli/stop_signals.h"

namespace pixhoard::cli {

int run_albums(const CliOptions& options) {
  const ServiceConfig config = read_service_config();
  CliSignIn prompt(options, config.api == ApiVersion::Rest1_1_1);
  // Made first and ended last: a signal during the final logout is ours too.
  StopSignals stop_signals;
  AccountLink link(options, config, stop_signals.stop_flag());
  const std::vector<AlbumRef> albums = link.sign_in(prompt);
  if (stop_signals.stop_requested()) return kInterrupted;
  // Standard output holds the list alone, for a script to read.
  const std::string who = link.signed_in_text();
  if (!who.empty()) std::fprintf(stderr, "pixhoard-cli: %s\n", who.c_str());
  for (const AlbumRef& album : albums) std::printf("%s\n", album.entry.c_str());
  std::fflush(stdout);
  return link.incomplete_lists().empty() ? kAllDone : kSomeFailed;
}

}  // namespace pixhoard::cli
