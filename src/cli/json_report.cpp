/*
 * Writes the --json lines: each report callback first updates the shared RunTally, then builds one
 * flat JsonObject that print writes and flushes. Image lines follow image_done calls. An album
 * line is printed when take_album returns true, from album_done, from album_unchanged or, for
 * albums still left, from job_ended, which then writes the summary. A true dry_run_ adds
 * "dry_run": true to every line.
 */
#include "cli/json_report.h"

#include "cli/json_text.h"

namespace pixhoard::cli {
namespace {

// An image cut off by a stop is reported as "stopped" whatever its outcome says; the return after
// the switch covers a value outside the enum.
const char* outcome_name(const ImageReport& report) {
  if (RunTally::cut_by_stop(report)) return "stopped";
  switch (report.outcome) {
    case ImageOutcome::Stored: return "stored";
    case ImageOutcome::Skipped: return "skipped";
    case ImageOutcome::Failed: return "failed";
  }
  return "failed";
}

const char* end_name(JobSummary::End end) {
  switch (end) {
    case JobSummary::End::Finished: return "finished";
    case JobSummary::End::Stopped: return "stopped";
    case JobSummary::End::Failed: return "failed";
  }
  return "failed";
}

}  // namespace

void JsonReport::image_done(const ImageReport& report) {
  tally_.image_done(report);
  JsonObject image;
  image.add("type", "image");
  // An album index outside the tally's albums leaves out both album fields rather than reading
  // past the list.
  if (report.album_index < tally_.albums().size()) {
    const AlbumRef& album = tally_.albums()[report.album_index].album;
    image.add("album_id", album.id).add("album", album.entry);
  }
  image.add("image_id", report.image_id)
      .add("outcome", outcome_name(report))
      .add("path", report.path)
      .add("file", report.file)
      .add("bytes", report.bytes)
      .add("reason", report.reason);
  if (dry_run_) image.add("dry_run", true);
  print(image.text());
}

void JsonReport::album_done(std::size_t album_index, std::size_t) {
  if (tally_.take_album(album_index)) print_album(album_index);
}

void JsonReport::album_unchanged(std::size_t album_index, const AlbumRef& album, std::size_t files) {
  RunReport::album_unchanged(album_index, album, files);
  if (tally_.take_album(album_index)) print_album(album_index);
}

// Failures go into the tally and the remaining albums are printed before the summary, so the
// summary line comes after every album line written here.
void JsonReport::job_ended(const JobSummary& summary) {
  tally_.list_failures(summary);
  for (const std::size_t index : tally_.take_remaining_albums()) print_album(index);
  JsonObject line;
  // "images" is the sum of the three outcome counts, e.g. 3 stored, 2 skipped and 1 failed give 6;
  // "failure" is added only when the summary carries one.
  line.add("type", "summary")
      .add("end", end_name(summary.end))
      .add("albums", tally_.albums_started())
      .add("images", summary.stored + summary.skipped + summary.failed)
      .add("stored", summary.stored)
      .add("skipped", summary.skipped)
      .add("failed", summary.failed)
      .add("bytes", summary.bytes)
      .add("seconds", tally_.seconds());
  if (!summary.failure.empty()) line.add("failure", summary.failure);
  if (dry_run_) line.add("dry_run", true);
  print(line.text());
}

void JsonReport::print_album(std::size_t album_index) {
  const AlbumTally& album = tally_.albums()[album_index];
  JsonObject line;
  line.add("type", "album")
      .add("album_id", album.album.id)
      .add("album", album.album.entry)
      .add("images", album.images)
      .add("stored", album.stored)
      .add("skipped", album.skipped)
      .add("failed", album.failed)
      .add("stopped", album.stopped)
      .add("bytes", album.bytes)
      .add("unchanged", album.unchanged);
  if (!album.list_failure.empty()) line.add("reason", album.list_failure);
  if (dry_run_) line.add("dry_run", true);
  print(line.text());
}

// Each object gets its own line end and a flush, so a reader of the pipe can parse each line as
// soon as it is written.
void JsonReport::print(const std::string& line) {
  std::fputs(line.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

}  // namespace pixhoard::cli
