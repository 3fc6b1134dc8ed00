// pixhoard-cli fetch: the chosen albums' images, by the window's rules, several
// at once, past failed images to the end.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "cli/account_link.h"
#include "cli/album_selection.h"
#include "cli/archive_output.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/json_report.h"
#include "cli/line_report.h"
#include "cli/periodic_check.h"
#include "cli/login_steps.h"
#include "cli/saved_settings.h"
#include "cli/service_link.h"
#include "cli/stop_signals.h"
#include "cli/terminal_status.h"
#include "archive/archive_gate.h"
#include "archive/archive_run.h"
#include "download/download_runner.h"
#include "notify/run_notice.h"

namespace pixhoard::cli {
namespace {

std::unique_ptr<DownloadObserver> make_report(const CliOptions& options,
                                              const std::vector<AlbumRef>& albums) {
  if (options.json) return std::make_unique<JsonReport>(stdout, albums, options.dry_run);
  if (::isatty(STDOUT_FILENO)) {
    return std::make_unique<TerminalStatus>(stdout, albums, options.dry_run);
  }
  return std::make_unique<LineReport>(stdout, albums, options.dry_run);
}

std::vector<AlbumRef> chosen_albums(const std::vector<AlbumRef>& listed, const CliOptions& options) {
  AlbumChoice choice = choose_albums(listed, options);
  if (!choice.unknown_ids.empty()) {
    std::string ids;
    for (const std::string& id : choice.unknown_ids) ids += (ids.empty() ? "" : ", ") + id;
    throw usage_error("the album list holds no album with ID " + ids +
                      " (pixhoard-cli albums lists them)");
  }
  if (choice.albums.empty() && options.selection == Selection::Match) {
    std::fprintf(stderr, "pixhoard-cli: no album matches \"%s\"\n", options.match.c_str());
  }
  return std::move(choice.albums);
}

void print_notice(const std::string& text) {
  std::fprintf(stderr, "pixhoard-cli: %s\n", text.c_str());
}

// The output folder's index, opened (and the folder locked) before anything is
// asked of the service; none for a dry run, which writes nothing. An index
// that cannot be used ends the run (kArchiveUnusable, kFolderInUse in main.cpp):
// a run without one would record nothing and take in nothing.
std::unique_ptr<ArchiveIndex> open_archive(const CliOptions& options, const std::string& output) {
  try {
    if (options.dry_run) {
      const std::string notice = refuse_gone_archive(output, options.new_archive);
      if (!notice.empty()) print_notice(notice);
      return nullptr;
    }
    std::string notice;
    std::unique_ptr<ArchiveIndex> index = open_run_archive(output, options.new_archive, &notice);
    if (!notice.empty()) print_notice(notice);
    if (!index->damage_notice().empty()) print_notice(index->damage_notice());
    return index;
  } catch (const ArchiveGone& e) {
    throw CliError(kArchiveUnusable,
                   std::string(e.what()) +
                       " To start a new archive there on purpose, fetch with --new-archive.");
  }
}

int exit_status_of(const JobSummary& summary) {
  if (summary.end == JobSummary::End::Stopped) return kInterrupted;
  if (summary.end == JobSummary::End::Failed || summary.failed > 0) return kSomeFailed;
  return kAllDone;
}

// The chosen albums through the runner and the archive index, whichever
// protocol listed them.
JobSummary run_job(HttpClient& client, ImageSource& source, const std::vector<AlbumRef>& listed,
                   const std::vector<IncompleteList>& incomplete, const CliOptions& options,
                   const std::string& output, StopSignals& stop_signals,
            std::unique_ptr<ArchiveIndex> index, const IndexedAccount& account) {
  DownloadJob job;
  job.albums = chosen_albums(listed, options);
  job.output_folder = output;
  job.overwrite = options.overwrite;
  job.transfers = options.transfers;
  job.stop_at_first_failure = false;
  job.dry_run = options.dry_run;
  job.sidecars = options.sidecars;

  const std::unique_ptr<DownloadObserver> report = make_report(options, job.albums);
  std::unique_ptr<ArchiveRun> archive;
  if (index) {
    ArchiveRunOptions archive_options;
    archive_options.full = options.full;
    archive_options.follow_service = account.protocol != "1.1.1";
    archive_options.account = account;
    archive_options.album_keys.emplace();
    for (const AlbumRef& album : listed) archive_options.album_keys->push_back(album.id);
    archive_options.incomplete_lists = incomplete;
    archive_options.notice = print_notice;
    archive_options.remembered = true;
    archive = std::make_unique<ArchiveRun>(std::move(index), job, source, *report, archive_options);
    job.sidecar_ledger = &archive->sidecar_ledger();
  }
  DownloadRunner runner(client, archive ? archive->source() : source,
                        archive ? archive->observer() : *report);
  stop_signals.on_stop([&runner] { runner.request_stop(); });
  const JobSummary summary = runner.run(job);
  // The runner goes with this scope; the bridge must not reach it afterwards.
  stop_signals.on_stop(nullptr);
  return summary;
}

std::string first_failure_text(const JobSummary& summary) {
  if (summary.failures.empty()) return {};
  const ImageReport& report = summary.failures.front();
  const std::string what = !report.file.empty() ? report.file : report.image_id;
  return what.empty() ? report.reason : what + ": " + report.reason;
}

// Where a session bus is, the desktop hears how the run ended; nothing is
// said where none is, or where no notification service answers.
void tell_desktop(const notify::RunEnd& end, bool tell_success) {
  if (const std::optional<notify::DesktopNotice> notice = notify::run_end_notice(end, tell_success)) {
    notify::send_desktop_notice(*notice);
  }
}

int fetch(const CliOptions& options, notify::RunEnd& end) {
  const ServiceConfig config = read_service_config();
  CliSignIn prompt(options, config.api == ApiVersion::Rest1_1_1);
  const std::string output = existing_output_folder(options);
  end.output_folder = output;
  std::unique_ptr<ArchiveIndex> index = open_archive(options, output);
  // Made first and ended last: a signal during the final logout is ours too.
  StopSignals stop_signals;
  AccountLink link(options, config, stop_signals.stop_flag());
  const std::vector<AlbumRef> listed = link.sign_in(prompt);
  if (stop_signals.stop_requested()) return kInterrupted;
  const std::unique_ptr<ImageSource> source = link.image_source(options.transfers);
  // From here on a signal stops the runner, which gives up the job's requests.
  const bool old_api = config.api == ApiVersion::Rest1_1_1;
  const JobSummary summary =
      run_job(link.client(), *source, listed, link.incomplete_lists(), options, output,
              stop_signals, std::move(index), {old_api ? "1.1.1" : "v2", link.user_name()});
  end.stored = static_cast<std::int64_t>(summary.stored);
  end.skipped = static_cast<std::int64_t>(summary.skipped);
  end.failed = static_cast<std::int64_t>(summary.failed);
  end.first_failure = first_failure_text(summary);
  if (summary.end == JobSummary::End::Failed) end.run_failure = summary.failure;
  int status = exit_status_of(summary);
  // The albums listed are fetched, but a run that saw only part of the account failed.
  if (status == kAllDone && !link.incomplete_lists().empty()) {
    status = kSomeFailed;
    if (end.run_failure.empty()) end.run_failure = link.incomplete_lists().front().text();
  }
  if (status == kInterrupted || options.dry_run) return status;
  if (const std::optional<CheckRecord> check = check_if_due(output, options.verify_every)) {
    end.check_problem = check_problem_text(*check);
    if (!check->clean()) status = kSomeFailed;
  }
  return status;
}

}  // namespace

int run_fetch(const CliOptions& options) {
  notify::RunEnd end;
  const bool tell_success = options.notify_success || read_saved_settings().notify_success;
  int status = kAllDone;
  try {
    status = fetch(options, end);
  } catch (const CliError& e) {
    if (!options.dry_run && e.status() != kInterrupted) {
      end.run_failure = e.what();
      end.sign_in_refused = e.status() == kSignInRefused;
      tell_desktop(end, false);
    }
    throw;
  } catch (const std::exception& e) {
    // Another run holding the folder, an index that cannot be read.
    if (!options.dry_run) {
      end.run_failure = e.what();
      tell_desktop(end, false);
    }
    throw;
  }
  if (!options.dry_run && status != kInterrupted) tell_desktop(end, tell_success);
  return status;
}

}  // namespace pixhoard::cli
