// pixhoard-cli status: what the archive in the output folder holds, read from
// its index alone: a verdict first, the account, the last run, its failures,
// the photos no run has stored yet, and the files gone from the service (kept
// on disk, never deleted).

#include <QDateTime>
#include <cstdio>
#include <ctime>

#include "archive/archive_index.h"
#include "archive/archive_status.h"
#include "cli/archive_output.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/json_text.h"
#include "cli/periodic_check.h"
#include "schedule/backup_schedule.h"

namespace pixhoard::cli {
namespace {

// The archive's status with the automatic backup's.
struct ShownStatus : ArchiveStatus {
  // Empty both when the backup is off and when the timer could not be read; schedule_problem tells
  // the two apart.
  std::optional<Schedule> schedule;
  std::optional<QDateTime> next_run;
  std::string schedule_problem;  // a timer that could not be read
  // Empty means no staleness warning at all.
  std::optional<int> stale_days;  // warn past this many days
};

std::string run_end_text(const RunRecord& run) {
  // A run with no recorded end is shown as such, whatever its outcome field holds.
  if (!run.ended) return "did not end (stopped hard, or still running)";
  return std::string(run_outcome_name(run.outcome)) + " at " + utc_time_text(*run.ended);
}

// "Whole" speaks of the stored files only: the photos never stored are named beside it.
std::string check_text(const CheckRecord& check, std::size_t photos_not_stored) {
  // An empty problem text means the check found nothing wrong.
  const std::string problem = check_problem_text(check);
  std::string text = utc_time_text(check.started) + ", " + std::to_string(check.files) +
                     " files: " + (problem.empty() ? "all stored files whole" : problem);
  // The check looked only at stored files, so photos never stored are named beside it.
  if (photos_not_stored > 0) text += "; photos not stored: " + std::to_string(photos_not_stored);
  return text;
}

// The state of the backup in one line, first.
std::string verdict(const ShownStatus& status) {
  // With no run, none of the other parts can be judged.
  if (!status.last_run) return "no run yet";
  const std::size_t photos = photos_not_stored(status);
  const std::size_t albums = albums_not_listed(status);
  std::string text;
  // Example: 3 photos and 1 album give "not complete: photos on the service not stored: 3 (they
  // failed to download); albums that could not be listed: 1".
  if (photos > 0 || albums > 0) {
    text = "not complete: ";
    if (photos > 0) text += "photos on the service not stored: " + std::to_string(photos) + " (they failed to download)";
    if (photos > 0 && albums > 0) text += "; ";
    if (albums > 0) text += "albums that could not be listed: " + std::to_string(albums);
  }
  const RunRecord& run = *status.last_run;
  // A run that did not finish, or has no end, adds how it ended; images never tried are named only
  // in this case.
  if (run.outcome != RunOutcome::Finished || !run.ended) {
    // Each part after the first is joined with "; ", and the "not complete: " lead goes in only
    // once.
    text += text.empty() ? "not complete: " : "; ";
    text += "the last run " + run_end_text(run);
    if (status.not_tried && *status.not_tried > 0) {
      text += ", images never tried: " + std::to_string(*status.not_tried) + " (fetch again to finish)";
    }
  }
  if (status.last_check && !status.last_check->clean()) {
    text += text.empty() ? "not complete: " : "; ";
    text += "the last check found stored files missing or damaged (verify --repair)";
  }
  // Complete only when none of the three tests above added text.
  if (text.empty()) return "complete, every photo listed is stored";
  // The last complete run is dated by its end, or by its start when it has no end.
  text += status.last_complete ? "; last run without failures ended " +
                                     utc_time_text(status.last_complete->ended.value_or(status.last_complete->started))
                               : "; no run has gone through without failures yet";
  return text;
}

// The warning when the last complete run is older than the days allowed.
std::string stale_warning(const ShownStatus& status) {
  if (!status.stale_days) return {};
  // Days to seconds: 7 days give 604800.
  const std::int64_t limit = std::int64_t{*status.stale_days} * 24 * 60 * 60;
  const std::int64_t now = std::time(nullptr);
  // With a limit set but no complete run ever, the warning is always given.
  if (!status.last_complete) {
    return "Warning: no backup has gone through completely yet.";
  }
  const std::int64_t since = status.last_complete->ended.value_or(status.last_complete->started);
  // Example: a limit of 7 and a last complete run 10 days ago prints "10 days old".
  if (now - since <= limit) return {};
  return "Warning: the last complete backup is " + std::to_string((now - since) / (24 * 60 * 60)) +
         " days old (" + utc_time_text(since) + "), more than " +
         std::to_string(*status.stale_days) + " days.";
}

void print_text(const std::string& folder, const ShownStatus& status) {
  std::printf("Archive: %s\n", folder.c_str());
  std::printf("Backup: %s\n", verdict(status).c_str());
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
    // Cast to long long to match %lld whatever width the record's fields have.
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
  if (!status.not_stored.empty()) {
    std::printf("Not stored yet, failed in this run or an earlier one (%zu):\n", status.not_stored.size());
    for (const RunFailure& failure : status.not_stored) {
      const std::string what = failure_subject(failure);
      std::printf("  %s: %s\n", what.c_str(), failure.reason.c_str());
    }
  }
  if (status.schedule) {
    // "?" stands in when the next run could not be worked out.
    std::printf("Automatic backup: %s, next run %s\n", schedule_text(*status.schedule).c_str(),
                status.next_run
                    ? status.next_run->toString(QStringLiteral("yyyy-MM-dd HH:mm t")).toStdString().c_str()
                    : "?");
  } else if (!status.schedule_problem.empty()) {
    std::printf("Automatic backup: %s\n", status.schedule_problem.c_str());
  } else {
    std::printf("Automatic backup: off\n");
  }
  std::printf("Last check: %s\n",
              status.last_check ? check_text(*status.last_check, photos_not_stored(status)).c_str() : "never");
  const std::string warning = stale_warning(status);
  if (!warning.empty()) std::printf("%s\n", warning.c_str());
  // Printed even when empty, with a count of zero.
  std::printf("Gone from the service, kept here (%zu):\n", status.gone.size());
  for (const IndexedImage& image : status.gone) {
    std::printf("  %s (gone since %s)\n", image.local_path.c_str(),
                image.gone_since ? utc_time_text(*image.gone_since).c_str() : "?");
  }
}

// Writes one JSON object per line: the archive and account, the last run if any, a status line
// always, then one line for each failure, each photo not stored and each gone file.
void print_json(const std::string& folder, const ShownStatus& status) {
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
    if (status.not_tried) line.add("not_tried", *status.not_tried);
    std::printf("%s\n", line.text().c_str());
  }
  {
    JsonObject line;
    // "off" when no schedule was read, also when the timer could not be read.
    line.add("schedule", status.schedule ? calendar_text(*status.schedule) : std::string("off"));
    // The next run as seconds since the epoch, beside the other times given as numbers.
    if (status.next_run) line.add("next_run", static_cast<std::int64_t>(status.next_run->toSecsSinceEpoch()));
    if (status.last_check) {
      line.add("last_check", status.last_check->started);
      line.add("check_clean", status.last_check->clean());
      line.add("check_files", status.last_check->files);
      line.add("check_missing", status.last_check->missing);
      line.add("check_damaged", status.last_check->damaged);
    }
    if (status.last_complete) {
      line.add("last_complete_run", status.last_complete->ended.value_or(status.last_complete->started));
    }
    line.add("verdict", verdict(status));
    line.add("photos_not_stored", static_cast<std::int64_t>(photos_not_stored(status)));
    line.add("albums_not_listed", static_cast<std::int64_t>(albums_not_listed(status)));
    const std::string warning = stale_warning(status);
    if (!warning.empty()) line.add("warning", warning);
    std::printf("%s\n", line.text().c_str());
  }
  // The first key differs, "failed_album" here and "not_stored" below, so a reader can tell the
  // two lists apart.
  for (const RunFailure& failure : status.failures) {
    JsonObject line;
    line.add("failed_album", failure.album_key).add("image_id", failure.image_key);
    line.add("file", failure.file).add("reason", failure.reason);
    std::printf("%s\n", line.text().c_str());
  }
  for (const RunFailure& failure : status.not_stored) {
    JsonObject line;
    line.add("not_stored", failure.album_key).add("image_id", failure.image_key);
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
  const std::string folder = existing_output_folder(options);
  ShownStatus status;
  // An index that cannot be read ends the command with kArchiveUnusable (main.cpp).
  static_cast<ArchiveStatus&>(status) = read_archive_status(folder);
  const Systemctl systemctl;
  // A timer that cannot be read does not end the command; its text is shown instead.
  try {
    const BackupSchedule schedule(ScheduleFiles::for_user(), systemctl);
    status.schedule = schedule.current();
    if (status.schedule) status.next_run = next_run(*status.schedule, QDateTime::currentDateTime());
  } catch (const ScheduleError& e) {
    status.schedule_problem = e.what();
  }
  // An option given wins; otherwise the default applies only while a schedule is on. A zero from
  // either turns the warning off, so --stale-days 0 silences it even with a schedule.
  status.stale_days = options.stale_days;
  if (!status.stale_days && status.schedule) status.stale_days = kDefaultStaleDays;
  if (status.stale_days == 0) status.stale_days.reset();
  if (options.json) {
    print_json(folder, status);
  } else {
    print_text(folder, status);
  }
  // Ends with kAllDone even for an incomplete backup; the verdict and warning say so instead.
  return kAllDone;
}

}  // namespace pixhoard::cli
