#pragma once
// The output for a log or a pipe: one line per album as it is done, then the
// summary. A dry run lists every image as well.

#include <cstdio>

#include "cli/run_tally.h"

namespace pixhoard::cli {

class LineReport : public DownloadObserver {
 public:
  LineReport(std::FILE* out, const std::vector<AlbumRef>& albums, bool dry_run);

  void album_started(std::size_t album_index, const AlbumRef& album, std::size_t image_count) override;
  void transfer_progress(const std::string& image_id, std::int64_t bytes, std::int64_t total) override;
  void image_done(const ImageReport& report) override;
  void album_done(std::size_t album_index, std::size_t images_done) override;
  void folder_problem(const std::string& text) override;
  void job_ended(const JobSummary& summary) override;

 private:
  void print_album(std::size_t album_index);
  void print(const std::string& text);

  std::FILE* out_;
  RunTally tally_;
  bool dry_run_;
};

}  // namespace pixhoard::cli
