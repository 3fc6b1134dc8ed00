#pragma once
// The output on a terminal: one status line, redrawn at most ten times a
// second, then the summary. A dry run lists every image above the line.

#include <chrono>
#include <cstdio>

#include "cli/run_report.h"

namespace pixhoard::cli {

class TerminalStatus : public RunReport {
 public:
  using RunReport::RunReport;

  void album_started(std::size_t album_index, const AlbumRef& album, std::size_t image_count) override;
  void transfer_progress(const std::string& image_id, std::int64_t bytes, std::int64_t total) override;
  void image_done(const ImageReport& report) override;
  void album_unchanged(std::size_t album_index, const AlbumRef& album, std::size_t files) override;
  void folder_problem(const std::string& text) override;
  void job_ended(const JobSummary& summary) override;

 private:
  void redraw();
  void clear_line();

  RunTally::Clock::time_point last_draw_{};
  bool line_shown_ = false;
};

}  // namespace pixhoard::cli
