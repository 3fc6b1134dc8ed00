#include "cli/line_report.h"

#include "cli/report_text.h"

namespace pixhoard::cli {

LineReport::LineReport(std::FILE* out, const std::vector<AlbumRef>& albums, bool dry_run)
    : out_(out), tally_(albums), dry_run_(dry_run) {}

void LineReport::album_started(std::size_t album_index, const AlbumRef&, std::size_t image_count) {
  tally_.album_started(album_index, image_count);
  print_due_albums(false);
}

void LineReport::transfer_progress(const std::string& image_id, std::int64_t bytes, std::int64_t) {
  tally_.transfer_progress(image_id, bytes);
}

void LineReport::image_done(const ImageReport& report) {
  tally_.image_done(report);
  if (dry_run_) print(dry_run_line(report) + "\n");
  print_due_albums(false);
}

void LineReport::folder_problem(const std::string& text) {
  std::fprintf(stderr, "pixhoard-cli: %s\n", text.c_str());
}

void LineReport::job_ended(const JobSummary& summary) {
  print_due_albums(true);
  print(summary_text(summary, tally_, dry_run_));
}

void LineReport::print_due_albums(bool ended) {
  for (const std::size_t index : tally_.take_due_albums(ended)) {
    print(album_line(tally_.albums()[index], dry_run_) + "\n");
  }
}

void LineReport::print(const std::string& text) {
  std::fputs(text.c_str(), out_);
  // A log tail or a pipe sees each line as it happens.
  std::fflush(out_);
}

}  // namespace pixhoard::cli
