/*
 * Writes the plain-text report. Each callback updates the shared RunTally, and an album line comes
 * out when take_album returns true. job_ended prints any albums left and then the summary built by
 * report_text.
 */
#include "cli/line_report.h"

#include "cli/report_text.h"

namespace pixhoard::cli {

void LineReport::image_done(const ImageReport& report) {
  tally_.image_done(report);
  // Images are listed only in a dry run, and never one cut off by a stop.
  if (dry_run_ && !RunTally::cut_by_stop(report)) print(dry_run_line(report) + "\n");
}

void LineReport::album_done(std::size_t album_index, std::size_t) {
  if (tally_.take_album(album_index)) print_album(album_index);
}

void LineReport::album_unchanged(std::size_t album_index, const AlbumRef& album, std::size_t files) {
  RunReport::album_unchanged(album_index, album, files);
  if (tally_.take_album(album_index)) print_album(album_index);
}

void LineReport::job_ended(const JobSummary& summary) {
  tally_.list_failures(summary);
  for (const std::size_t index : tally_.take_remaining_albums()) print_album(index);
  print(summary_text(summary, tally_, dry_run_));
}

void LineReport::print_album(std::size_t album_index) {
  print(album_line(tally_.albums()[album_index], dry_run_) + "\n");
}

// No line end is added here: callers append it, and summary_text already ends each of its lines.
void LineReport::print(const std::string& text) {
  std::fputs(text.c_str(), out_);
  // A log tail or a pipe sees each line as it happens.
  std::fflush(out_);
}

}  // namespace pixhoard::cli
