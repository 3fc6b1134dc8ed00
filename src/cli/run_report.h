#pragma once
// What every output form of a fetch shares: where it writes, the running count
// it keeps from the runner's reports, and whether the run is a dry one.

#include <cstdio>

#include "cli/run_tally.h"

namespace pixhoard::cli {

class RunReport : public DownloadObserver {
 public:
  RunReport(std::FILE* out, const std::vector<AlbumRef>& albums, bool dry_run)
      : out_(out), tally_(albums), dry_run_(dry_run) {}

  // Only counted here; a form that shows them at once adds its drawing.
  void album_started(std::size_t album_index, const AlbumRef&, std::size_t image_count) override {
    tally_.album_started(album_index, image_count);
  }
  void album_unchanged(std::size_t album_index, const AlbumRef&, std::size_t files) override {
    tally_.album_unchanged(album_index, files);
  }
  void transfer_progress(const std::string& image_id, std::int64_t bytes, std::int64_t) override {
    tally_.transfer_progress(image_id, bytes);
  }
  // On standard error, whatever the output form: it is for the user, not for a reader of the output.
  void folder_problem(const std::string& text) override {
    std::fprintf(stderr, "pixhoard-cli: %s\n", text.c_str());
  }

 protected:
  std::FILE* out_;
  RunTally tally_;
  bool dry_run_;
};

}  // namespace pixhoard::cli
