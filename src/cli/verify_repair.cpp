#include "cli/verify_repair.h"

#include <cstdio>
#include <memory>
#include <set>

#include "archive/archive_run.h"
#include "cli/account_link.h"
#include "cli/exit_status.h"
#include "cli/line_report.h"
#include "cli/login_steps.h"
#include "cli/repair_aside.h"
#include "cli/service_link.h"
#include "cli/stop_signals.h"
#include "cli/verify_lines.h"
#include "download/download_runner.h"

namespace pixhoard::cli {
namespace {

void print_notice(const std::string& text) { std::fprintf(stderr, "pixhoard-cli: %s\n", text.c_str()); }

// The chosen albums fetched again, every one listed anew, through the archive.
// False when a signal stopped it.
bool fetch_again(const CliOptions& options, const std::string& folder,
                 const std::set<std::string>& album_keys, std::unique_ptr<ArchiveIndex> index,
                 const std::vector<FileCheck>& problems, RepairAside& aside) {
  if (album_keys.empty()) return true;  // nothing to fetch: no sign-in
  const ServiceConfig config = read_service_config();
  const bool old_api = config.api == ApiVersion::Rest1_1_1;
  CliSignIn prompt(options, old_api);
  StopSignals stop_signals;
  AccountLink link(options, config, stop_signals.stop_flag());
  DownloadJob job;
  const std::vector<AlbumRef> listed = link.sign_in(prompt);
  for (const AlbumRef& album : listed) {
    if (album_keys.count(album.id) > 0) job.albums.push_back(album);
  }
  job.output_folder = folder;
  job.stop_at_first_failure = false;
  job.transfers = options.transfers;
  if (stop_signals.stop_requested() || job.albums.empty()) return !stop_signals.stop_requested();

  const std::unique_ptr<ImageSource> source = link.image_source(options.transfers);
  // The fetch's own lines go to standard error: standard output is verify's.
  LineReport report(stderr, job.albums, false);
  ArchiveRunOptions archive_options;
  // Listed afresh: an album whose only fault is a lost sidecar passes the skip rule.
  archive_options.full = true;
  archive_options.follow_service = !old_api;
  archive_options.account = {old_api ? "1.1.1" : "v2", link.user_name()};
  archive_options.album_keys.emplace();
  for (const AlbumRef& album : listed) archive_options.album_keys->push_back(album.id);
  archive_options.incomplete_lists = link.incomplete_lists();
  archive_options.notice = print_notice;
  ArchiveRun archive(std::move(index), job, *source, report, archive_options);
  job.sidecar_ledger = &archive.sidecar_ledger();

  aside.move_aside(problems);
  DownloadRunner runner(link.client(), archive.source(), archive.observer());
  stop_signals.on_stop([&runner] { runner.request_stop(); });
  runner.run(job);
  stop_signals.on_stop(nullptr);
  return !stop_signals.stop_requested();
}

}  // namespace

int repair_archive(const CliOptions& options, const std::string& folder, const VerifyReport& report) {
  std::unique_ptr<ArchiveIndex> writer;
  try {
    writer = std::make_unique<ArchiveIndex>(folder, ArchiveIndex::Access::Write);
  } catch (const ArchiveIndexError& e) {
    if (report.clean()) return kAllDone;  // nothing to repair; leftovers wait for the next time
    const bool busy = dynamic_cast<const ArchiveBusy*>(&e) != nullptr;
    throw CliError(busy ? kFolderInUse : kArchiveUnusable, std::string(e.what()) + " Nothing was repaired.");
  }
  std::set<std::string> album_keys;
  for (const FileCheck& check : report.problems) album_keys.insert(check.image.album_key);
  // An unreadable sidecar is someone else's file under the name: no run replaces it.
  for (const SidecarFinding& finding : report.sidecar_findings) {
    if (finding.state == SidecarState::Missing) album_keys.insert(finding.sidecar.album_key);
  }
  RepairAside aside(folder);
  aside.recover(*writer);
  const bool finished = fetch_again(options, folder, album_keys, std::move(writer), report.problems, aside);

  // Held to the records as the fetch left them: a file the service changed
  // has its new size and MD5 there, a file it renamed its new path.
  ArchiveIndex index(folder, ArchiveIndex::Access::Read);
  bool all = true;
  for (const FileCheck& check : report.problems) {
    const IndexedImage record = index.image(check.image.album_key, check.image.key).value_or(check.image);
    FileCheck again = check_file(index.full_path(record.local_path), record);
    const bool whole = again.result == FileCheck::Result::Whole;
    if (whole) {
      again.detail = record.md5 == check.image.md5 ? "whole again"
                                                   : "the service's file changed; recorded anew";
    } else if (record.gone_since) {
      again.detail = "gone from the service, nothing to fetch; " + again.detail;
    }
    aside.settle(check.image.local_path, whole);
    all = all && whole;
    print_file_check(again, options.json, whole ? "repaired" : "not repaired");
  }
  for (const SidecarFinding& finding : report.sidecar_findings) {
    if (!VerifyReport::is_fault(finding)) continue;
    const std::optional<SidecarRecord> record = index.sidecar(finding.sidecar.local_path);
    SidecarFinding again = finding;
    if (record) {
      again = check_sidecar_record(index.full_path(record->local_path), *record);
    } else {
      // The service keeps no title, caption, keywords or place for it any more.
      again.state = SidecarState::AsWritten;
      again.detail = "nothing left to keep in it";
    }
    const bool whole = again.state == SidecarState::AsWritten;
    all = all && whole;
    if (whole && again.detail.empty()) again.detail = "as written";
    print_sidecar_finding(again, options.json, whole ? "repaired" : "not repaired");
  }
  if (!finished) return kInterrupted;
  return all ? kAllDone : kSomeFailed;
}

}  // namespace pixhoard::cli
