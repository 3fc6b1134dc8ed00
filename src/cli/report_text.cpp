/*
 * Builds the human-readable texts from a RunTally and the image reports: status_line for progress,
 * album_line per album, dry_run_line per image and summary_text at the end. human_bytes and
 * human_duration shape sizes and times for these texts, and failed_image names where each failed
 * image is. Every function returns text and none prints.
 */
#include "cli/report_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pixhoard::cli {
namespace {

std::string format(const char* pattern, double a) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, a);
  return buffer;
}

// Singular only for exactly one, so 0 gives "0 images".
std::string count_of(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Where a failed image is: as its owner knows it on the service with its key,
// else its path when known, else its album and ID.
std::string failed_image(const ImageReport& report, const RunTally& tally) {
  // The service file name comes first, with the image ID in brackets when known, then the local
  // path, then "image ID" or "image list", with the album name when the index is in range.
  if (!report.file.empty()) {
    return report.file + (report.image_id.empty() ? "" : " (" + report.image_id + ")");
  }
  if (!report.path.empty()) return report.path;
  std::string where = report.image_id.empty() ? "image list" : "image " + report.image_id;
  if (report.album_index < tally.albums().size()) {
    where += " of " + tally.albums()[report.album_index].album.entry;
  }
  return where;
}

}  // namespace

std::string human_bytes(double bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  // Below 1024 the value is truncated to whole bytes, e.g. 1023.9 gives "1023 B".
  if (bytes < 1024) return std::to_string(static_cast<long long>(bytes)) + " B";
  int unit = -1;
  // At most four divisions, so anything past TiB stays in TiB; e.g. 1536 divides once to 1.5 and
  // gives "1.5 KiB".
  while (bytes >= 1024 && unit < 3) {
    bytes /= 1024;
    ++unit;
  }
  return format("%.1f ", bytes) + kUnits[unit];
}

std::string human_duration(double seconds) {
  seconds = std::max(seconds, 0.0);
  const long long total = std::llround(seconds);
  char buffer[32];
  // Below 9.95 one decimal is shown, e.g. 9.94 gives "9.9s"; above that the rounded whole seconds
  // are used, so 59.6 rounds to 60 and gives "1m00s".
  if (seconds < 9.95) {
    std::snprintf(buffer, sizeof buffer, "%.1fs", seconds);
  } else if (total < 60) {
    std::snprintf(buffer, sizeof buffer, "%llds", total);
  } else if (total < 3600) {
    std::snprintf(buffer, sizeof buffer, "%lldm%02llds", total / 60, total % 60);
  } else {
    // Hours drop the seconds, e.g. 3725 gives "1h02m".
    std::snprintf(buffer, sizeof buffer, "%lldh%02lldm", total / 3600, total % 3600 / 60);
  }
  return buffer;
}

// The album count is albums started over all albums; the image count appears only while an album
// is current, and the time left only when the tally gives one.
std::string status_line(const RunTally& tally) {
  std::string line = "Albums " + std::to_string(tally.albums_started()) + "/" +
                     std::to_string(tally.albums().size());
  if (const auto current = tally.current_album()) {
    const AlbumTally& album = tally.albums()[*current];
    line += "  Images " + std::to_string(album.done()) + "/" + std::to_string(album.images);
  }
  line += "  " + std::to_string(tally.stored()) + " stored  " + std::to_string(tally.skipped()) +
          " skipped  " + std::to_string(tally.failed()) + " failed  " +
          human_bytes(static_cast<double>(tally.bytes_so_far())) + "  " +
          human_bytes(tally.rate()) + "/s";
  if (const auto left = tally.seconds_left()) line += "  " + human_duration(*left) + " left";
  return line;
}

std::string album_line(const AlbumTally& album, bool dry_run) {
  std::string line = album.album.entry + ": ";
  // A failed image list replaces the counts; an unchanged album counts its files as skipped, so
  // that number is the one shown.
  if (!album.list_failure.empty()) return line + "no image list: " + album.list_failure;
  if (album.unchanged) {
    return line + std::to_string(album.skipped) + (album.skipped == 1 ? " file" : " files") +
           " unchanged";
  }
  if (dry_run) {
    line += std::to_string(album.stored) + " to fetch, " + std::to_string(album.skipped) + " skipped";
  } else {
    line += std::to_string(album.stored) + " stored, " + std::to_string(album.skipped) +
            " skipped, " + std::to_string(album.failed) + " failed, " +
            human_bytes(static_cast<double>(album.bytes));
  }
  // Images counted but not done show as not reached, e.g. 10 images with 7 done give "(3 not
  // reached)".
  if (album.done() < album.images) {
    line += " (" + std::to_string(album.images - album.done()) + " not reached)";
  }
  return line;
}

std::string dry_run_line(const ImageReport& report) {
  const std::string where = report.path.empty() ? "image " + report.image_id : report.path;
  switch (report.outcome) {
    // In a dry run a Stored outcome means the image would be fetched.
    case ImageOutcome::Stored:
      return "fetch " + where;
    case ImageOutcome::Skipped:
      return "skip " + where + (report.reason.empty() ? "" : " (" + report.reason + ")");
    case ImageOutcome::Failed:
      // Failed, like any value outside the enum, goes on to the line after the switch.
      break;
  }
  return "failed " + where + ": " + report.reason;
}

std::string summary_text(const JobSummary& summary, const RunTally& tally, bool dry_run) {
  std::string text;
  // A stopped run starts with "Interrupted. " before either summary sentence.
  if (summary.end == JobSummary::End::Stopped) text += "Interrupted. ";
  const std::size_t images = summary.stored + summary.skipped + summary.failed;
  const std::string albums = count_of(tally.albums_started(), "album", "albums");
  if (dry_run) {
    text += "Would fetch " + std::to_string(summary.stored) + " and skip " +
            std::to_string(summary.skipped) + " of " + count_of(images, "image", "images") +
            " in " + albums + "; nothing was transferred.\n";
  } else {
    text += "Stored " + std::to_string(summary.stored) + ", skipped " +
            std::to_string(summary.skipped) + ", failed " + std::to_string(summary.failed) +
            " of " + count_of(images, "image", "images") + " in " + albums + "; " +
            human_bytes(static_cast<double>(summary.bytes)) + " in " +
            human_duration(tally.seconds()) + ".\n";
  }
  // The job's failure text is shown only when the job itself failed, not when it was stopped.
  if (summary.end == JobSummary::End::Failed && !summary.failure.empty()) {
    text += summary.failure + "\n";
  }
  // Each failed image gets its own indented line, named by failed_image, with its reason after a
  // colon.
  if (!summary.failures.empty()) {
    text += "Failed images:\n";
    for (const ImageReport& failure : summary.failures) {
      text += "  " + failed_image(failure, tally) + ": " + failure.reason + "\n";
    }
  }
  return text;
}

}  // namespace pixhoard::cli
