#pragma once
// --json: one object per line on standard output and nothing else there: each
// image as it is done, each album once its images are, then the summary.
// Human messages go to standard error.

#include <cstdio>

#include "cli/run_report.h"

namespace pixhoard::cli {

class JsonReport : public RunReport {
 public:
  using RunReport::RunReport;

  void image_done(const ImageReport& report) override;
  void album_done(std::size_t album_index, std::size_t images_done) override;
  void album_unchanged(std::size_t album_index, const AlbumRef& album, std::size_t files) override;
  void job_ended(const JobSummary& summary) override;

 private:
  void print_album(std::size_t album_index);
  void print(const std::string& line);
};

}  // namespace pixhoard::cli
