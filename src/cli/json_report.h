#pragma once
// --json: one object per line on standard output and nothing else there: each
// image as it is done, each album once its images are, then the summary.
// Human messages go to standard error.

#include <cstdio>

#include "cli/run_tally.h"

namespace pixhoard::cli {

class JsonReport : public DownloadObserver {
 public:
  JsonReport(std::FILE* out, const std::vector<AlbumRef>& albums, bool dry_run);

  void album_started(std::size_t album_index, const AlbumRef& album, std::size_t image_count) override;
  void transfer_progress(const std::string& image_id, std::int64_t bytes, std::int64_t total) override;
  void image_done(const ImageReport& report) override;
  void album_done(std::size_t album_index, std::size_t images_done) override;
  void folder_problem(const std::string& text) override;
  void job_ended(const JobSummary& summary) override;

 private:
  void print_album(std::size_t album_index);
  void print(const std::string& line);

  std::FILE* out_;
  RunTally tally_;
  bool dry_run_;
};

}  // namespace pixhoard::cli
