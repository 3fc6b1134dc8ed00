#pragma once
// The output for a log or a pipe: one line per album as it is done, then the
// summary. A dry run lists every image as well.

#include <cstdio>

#include "cli/run_report.h"

namespace pixhoard::cli {

class LineReport : public RunReport {
 public:
  using RunReport::RunReport;

  void image_done(const ImageReport& report) override;
  void album_done(std::size_t album_index, std::size_t images_done) override;
  void album_unchanged(std::size_t album_index, const AlbumRef& album, std::size_t files) override;
  void job_ended(const JobSummary& summary) override;

 private:
  void print_album(std::size_t album_index);
  void print(const std::string& text);
};

}  // namespace pixhoard::cli
