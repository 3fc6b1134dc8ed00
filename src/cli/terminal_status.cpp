#include "cli/terminal_status.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/report_text.h"

namespace pixhoard::cli {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// A line longer than the terminal wraps, and "\r" then redraws only its last part.
std::size_t terminal_width(std::FILE* out) {
  winsize size{};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1;
  return 79;
}

}  // namespace

void TerminalStatus::album_started(std::size_t album_index, const AlbumRef& album,
                                   std::size_t image_count) {
  RunReport::album_started(album_index, album, image_count);
  redraw();
}

void TerminalStatus::transfer_progress(const std::string& image_id, std::int64_t bytes,
                                       std::int64_t total) {
  RunReport::transfer_progress(image_id, bytes, total);
  redraw();
}

void TerminalStatus::image_done(const ImageReport& report) {
  tally_.image_done(report);
  if (dry_run_ && !RunTally::cut_by_stop(report)) {
    clear_line();
    std::fflush(out_);
    std::fprintf(out_, "%s\n", dry_run_line(report).c_str());
  }
  redraw();
}

void TerminalStatus::album_unchanged(std::size_t album_index, const AlbumRef& album,
                                     std::size_t files) {
  RunReport::album_unchanged(album_index, album, files);
  redraw();
}

void TerminalStatus::folder_problem(const std::string& text) {
  clear_line();
  std::fflush(out_);
  RunReport::folder_problem(text);
  redraw();
}

void TerminalStatus::job_ended(const JobSummary& summary) {
  tally_.list_failures(summary);
  clear_line();
  std::fputs(summary_text(summary, tally_, dry_run_).c_str(), out_);
  std::fflush(out_);
}

void TerminalStatus::redraw() {
  const auto time = RunTally::Clock::now();
  // At most ten times a second, however fast the reports come.
  if (time - last_draw_ < kRedrawEvery) return;
  last_draw_ = time;
  std::string line = status_line(tally_);
  line.resize(std::min(line.size(), terminal_width(out_)));
  // "\r" and erase to the end of the line: the shorter new line leaves no tail.
  std::fprintf(out_, "\r%s\x1b[K", line.c_str());
  std::fflush(out_);
  line_shown_ = true;
}

void TerminalStatus::clear_line() {
  if (!line_shown_) return;
  std::fputs("\r\x1b[K", out_);
  line_shown_ = false;
}

}  // namespace pixhoard::cli
