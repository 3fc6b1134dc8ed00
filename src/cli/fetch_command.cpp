// pixhoard-cli fetch: the chosen albums' images, by the window's rules, several
// at once, past failed images to the end.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "cli/account_link.h"
#include "cli/album_selection.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/json_report.h"
#include "cli/line_report.h"
#include "cli/login_steps.h"
#include "cli/saved_settings.h"
#include "cli/service_link.h"
#include "cli/stop_signals.h"
#include "cli/terminal_status.h"
#include "archive/archive_gate.h"
#include "archive/archive_run.h"
#include "download/download_runner.h"

namespace pixhoard::cli {
namespace {

std::string chosen_output(const CliOptions& options) {
  std::string folder = options.output ? *options.output : read_saved_settings().directory;
  struct stat info {};
  if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw usage_error("The specified directory does not exist: \"" + folder + "\"");
  }
  return folder;
}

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
      refuse_gone_archive(output, options.new_archive);
      return nullptr;
    }
    std::unique_ptr<ArchiveIndex> index = open_run_archive(output, options.new_archive);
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
int run_job(HttpClient& client, ImageSource& source, const std::vector<AlbumRef>& listed,
            const CliOptions& options, const std::string& output, StopSignals& stop_signals,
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
    archive_options.notice = print_notice;
    archive = std::make_unique<ArchiveRun>(std::move(index), job, source, *report, archive_options);
    job.sidecar_ledger = &archive->sidecar_ledger();
  }
  DownloadRunner runner(client, archive ? archive->source() : source,
                        archive ? archive->observer() : *report);
  stop_signals.on_stop([&runner] { runner.request_stop(); });
  const JobSummary summary = runner.run(job);
  // The runner goes with this scope; the bridge must not reach it afterwards.
  stop_signals.on_stop(nullptr);
  return exit_status_of(summary);
}

}  // namespace

int run_fetch(const CliOptions& options) {
  const ServiceConfig config = read_service_config();
  CliSignIn prompt(options, config.api == ApiVersion::Rest1_1_1);
  const std::string output = chosen_output(options);
  std::unique_ptr<ArchiveIndex> index = open_archive(options, output);
  // Made first and ended last: a signal during the final logout is ours too.
  StopSignals stop_signals;
  AccountLink link(options, config, stop_signals.stop_flag());
  const std::vector<AlbumRef> listed = link.sign_in(prompt);
  if (stop_signals.stop_requested()) return kInterrupted;
  const std::unique_ptr<ImageSource> source = link.image_source(options.transfers);
  // From here on a signal stops the runner, which gives up the job's requests.
  const bool old_api = config.api == ApiVersion::Rest1_1_1;
  return run_job(link.client(), *source, listed, options, output, stop_signals, std::move(index),
                 {old_api ? "1.1.1" : "v2", link.user_name()});
}

}  // namespace pixhoard::cli
