// pixhoard-cli status: what the archive in the output folder holds, read from
// its index alone: the account, the last run, its failures, and the files
// gone from the service (kept on disk, never deleted).

#include <cstdio>

#include "archive/archive_index.h"
#include "archive/archive_status.h"
#include "cli/archive_output.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/json_text.h"

namespace pixhoard::cli {
namespace {

std::string run_end_text(const RunRecord& run) {
  if (!run.ended) return "did not end (stopped hard, or still running)";
  return std::string(run_outcome_name(run.outcome)) + " at " + utc_time_text(*run.ended);
}

void print_text(const std::string& folder, const ArchiveStatus& status) {
  std::printf("Archive: %s\n", folder.c_str());
  if (status.account) {
    std::printf("Account: %s (API %s)\n", status.account->user.c_str(),
                status.account->protocol.c_str());
  }
  if (!status.last_run) {
    std::printf("No run yet.\n");
  } else {
    const RunRecord& run = *status.last_run;
    std::printf("Last run: started %s, %s%s\n", utc_time_text(run.started).c_str(),
                run_end_text(run).c_str(), run.full ? " (full)" : "");
    std::printf("  stored %lld, skipped %lld, failed %lld, %lld bytes\n",
                static_cast<long long>(run.stored), static_cast<long long>(run.skipped),
                static_cast<long long>(run.failed), static_cast<long long>(run.bytes));
    if (!run.failure.empty()) std::printf("  %s\n", run.failure.c_str());
  }
  if (!status.failures.empty()) {
    std::printf("Failures of the last run (%zu):\n", status.failures.size());
    for (const RunFailure& failure : status.failures) {
      const std::string what = failure_subject(failure);
      std::printf("  %s: %s\n", what.c_str(), failure.reason.c_str());
    }
  }
  std::printf("Gone from the service, kept here (%zu):\n", status.gone.size());
  for (const IndexedImage& image : status.gone) {
    std::printf("  %s (gone since %s)\n", image.local_path.c_str(),
                image.gone_since ? utc_time_text(*image.gone_since).c_str() : "?");
  }
}

void print_json(const std::string& folder, const ArchiveStatus& status) {
  JsonObject json;
  json.add("archive", folder);
  if (status.account) {
    json.add("protocol", status.account->protocol);
    json.add("user", status.account->user);
  }
  std::printf("%s\n", json.text().c_str());
  if (status.last_run) {
    const RunRecord& run = *status.last_run;
    JsonObject line;
    line.add("last_run", run_outcome_name(run.outcome));
    line.add("started", run.started);
    if (run.ended) line.add("ended", *run.ended);
    line.add("full", run.full);
    line.add("stored", run.stored).add("skipped", run.skipped).add("failed", run.failed);
    line.add("bytes", run.bytes);
    if (!run.failure.empty()) line.add("failure", run.failure);
    std::printf("%s\n", line.text().c_str());
  }
  for (const RunFailure& failure : status.failures) {
    JsonObject line;
    line.add("failed_album", failure.album_key).add("image_id", failure.image_key);
    line.add("file", failure.file).add("reason", failure.reason);
    std::printf("%s\n", line.text().c_str());
  }
  for (const IndexedImage& image : status.gone) {
    JsonObject line;
    line.add("gone", image.local_path).add("album", image.album_key).add("image_id", image.key);
    if (image.gone_since) line.add("since", *image.gone_since);
    std::printf("%s\n", line.text().c_str());
  }
}

}  // namespace

int run_status(const CliOptions& options) {
  const std::string folder = archive_output_folder(options);
  ArchiveStatus status;
  // An index that cannot be read ends the command with kArchiveUnusable (main.cpp).
  status = read_archive_status(folder);
  if (options.json) {
    print_json(folder, status);
  } else {
    print_text(folder, status);
  }
  return kAllDone;
}

}  // namespace pixhoard::cli
