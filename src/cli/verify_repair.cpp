/*
 * Runs verify --repair. It opens the archive's repair over verify's report, then fetches the
 * albums at fault again, with a sign-in and stop signals set up only when there is something to
 * fetch. After that it checks every fault again and prints the outcome of each. The exit status
 * weighs a stop above the second check's result.
 */
#include "cli/verify_repair.h"

#include <cstdio>
#include <memory>

#include "archive/archive_repair.h"
#include "cli/account_link.h"
#include "cli/exit_status.h"
#include "cli/line_report.h"
#include "cli/login_steps.h"
#include "cli/service_link.h"
#include "cli/stop_signals.h"
#include "cli/verify_lines.h"
#include "download/download_runner.h"

namespace pixhoard::cli {
namespace {

// The fetch's notices, prefixed with the program's name, go to standard error, apart from verify's
// lines on standard output.
void print_notice(const std::string& text) { std::fprintf(stderr, "pixhoard-cli: %s\n", text.c_str()); }

// The albums at fault fetched again, every one listed anew, through the
// archive. False when a signal stopped it.
bool fetch_again(const CliOptions& options, ArchiveRepair& repair) {
  if (repair.album_keys().empty()) return true;  // nothing to fetch: no sign-in
  const ServiceConfig config = read_service_config();
  const bool old_api = config.api == ApiVersion::Rest1_1_1;
  CliSignIn prompt(options, old_api);
  // Made here for this fetch alone: its destructor puts the default handlers back when the
  // function returns.
  StopSignals stop_signals;
  AccountLink link(options, config, stop_signals.stop_flag());
  const std::vector<AlbumRef> listed = link.sign_in(prompt);
  // albums_to_fetch is given the account's whole listed albums, and picks from them the ones the
  // repair needs.
  const std::vector<AlbumRef> albums = repair.albums_to_fetch(listed);
  // A stop during sign-in returns false. An empty pick returns true, with nothing fetched.
  if (stop_signals.stop_requested() || albums.empty()) return !stop_signals.stop_requested();

  const std::unique_ptr<ImageSource> source = link.image_source(options.transfers);
  // The fetch's own lines go to standard error: standard output is verify's.
  LineReport report(stderr, albums, false);
  RepairFetch fetch;
  fetch.client = &link.client();
  fetch.source = source.get();
  fetch.observer = &report;
  fetch.listed = listed;
  fetch.account = {old_api ? "1.1.1" : "v2", link.user_name()};
  fetch.follow_service = !old_api;
  fetch.transfers = options.transfers;
  fetch.notice = print_notice;
  fetch.incomplete_lists = link.incomplete_lists();
  // The fetch hands over its runner while one runs, and null afterwards. Clearing the routine
  // waits until a running one has returned, so a stop never reaches a runner that is gone.
  fetch.on_runner = [&stop_signals](DownloadRunner* runner) {
    if (runner == nullptr) {
      stop_signals.on_stop(nullptr);
    } else {
      stop_signals.on_stop([runner] { runner->request_stop(); });
    }
  };
  repair.fetch(fetch);
  return !stop_signals.stop_requested();
}

}  // namespace

int repair_archive(const CliOptions& options, const std::string& folder, const VerifyReport& report) {
  std::unique_ptr<ArchiveRepair> repair;
  try {
    repair = std::make_unique<ArchiveRepair>(folder, report);
  } catch (const ArchiveIndexError& e) {
    if (report.clean()) return kAllDone;  // nothing to repair; leftovers wait for the next time
    // ArchiveBusy, one kind of ArchiveIndexError, means another run holds the folder.
    const bool busy = dynamic_cast<const ArchiveBusy*>(&e) != nullptr;
    throw CliError(busy ? kFolderInUse : kArchiveUnusable, std::string(e.what()) + " Nothing was repaired.");
  }
  const bool finished = fetch_again(options, *repair);
  // The second check runs even after a stop, so what arrived before the stop is still reported.
  const RepairResult result = repair->check_again();
  for (const RepairedFile& file : result.files) {
    print_file_check(file.check, options.json, file.whole ? "repaired" : "not repaired");
  }
  for (const RepairedSidecar& sidecar : result.sidecars) {
    print_sidecar_finding(sidecar.finding, options.json, sidecar.whole ? "repaired" : "not repaired");
  }
  // A stop outranks the check: it returns kInterrupted even when every fault was repaired.
  if (!finished) return kInterrupted;
  return result.all_whole() ? kAllDone : kSomeFailed;
}

}  // namespace pixhoard::cli
