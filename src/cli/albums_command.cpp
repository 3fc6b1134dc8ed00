// pixhoard-cli albums: the album list, one entry a line, in the window's order.

#include <cstdio>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/login_steps.h"
#include "cli/service_link.h"
#include "cli/stop_signals.h"

namespace pixhoard::cli {

int run_albums(const CliOptions& options) {
  const std::string user = chosen_user(options);
  // Made first and ended last: a signal during the final logout is ours too.
  StopSignals stop_signals;
  ServiceLink link(options);
  const std::vector<AlbumRef> albums = log_in(link, options, user);
  if (stop_signals.stop_requested()) return kInterrupted;
  for (const AlbumRef& album : albums) std::printf("%s\n", album.entry.c_str());
  std::fflush(stdout);
  return kAllDone;
}

}  // namespace pixhoard::cli
