#pragma once
// The running count of a fetch, kept from the runner's reports: per album and
// in all, with the bytes of the transfers in flight. Every output form reads
// its figures here. Not locked: the runner serialises its reports.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "download/download_job.h"

namespace pixhoard::cli {

struct AlbumTally {
  AlbumRef album;
  std::size_t images = 0;  // as listed
  std::size_t stored = 0, skipped = 0, failed = 0;
  std::int64_t bytes = 0;
  std::size_t stopped = 0;  // cut short by a stop: no outcome
  bool unchanged = false;   // found whole on disk: its files all skipped, none gone through
  bool started = false;
  std::string list_failure{};  // why its image list could not be had
  bool reported = false;     // its line or object has gone out
  std::size_t done() const { return stored + skipped + failed; }
};

class RunTally {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RunTally(const std::vector<AlbumRef>& albums);

  void album_started(std::size_t album_index, std::size_t image_count);
  void transfer_progress(const std::string& image_id, std::int64_t bytes);
  void image_done(const ImageReport& report);
  void album_unchanged(std::size_t album_index, std::size_t files);
  // The image lists the runner could not get: a failure of the summary's with
  // no image ID. Each counts as one failure of its album.
  void list_failures(const JobSummary& summary);

  // An image the stop cut short, reported without an outcome of its own.
  static bool cut_by_stop(const ImageReport& report);

  const std::vector<AlbumTally>& albums() const { return albums_; }
  // The album started last, when one has.
  std::optional<std::size_t> current_album() const { return current_; }
  std::size_t albums_started() const { return started_; }
  std::size_t stored() const { return stored_; }
  std::size_t skipped() const { return skipped_; }
  std::size_t failed() const { return failed_; }
  std::size_t images_done() const { return stored_ + skipped_ + failed_; }
  // Bytes of finished images and of the transfers in flight.
  std::int64_t bytes_so_far() const;
  double seconds() const;
  // Bytes a second since the start.
  double rate() const;
  // The time left, judged by the pace of images so far; the albums not yet
  // listed count as large as the listed ones on average. Empty until judgeable.
  std::optional<double> seconds_left() const;
  // The album's line is due: true once per album.
  bool take_album(std::size_t index);
  // At the end, the albums started but not reported yet, in order.
  std::vector<std::size_t> take_remaining_albums();

 private:
  std::vector<AlbumTally> albums_;
  std::optional<std::size_t> current_;
  std::size_t started_ = 0;
  std::size_t listed_images_ = 0;
  std::size_t stored_ = 0, skipped_ = 0, failed_ = 0;
  std::int64_t bytes_done_ = 0;
  std::map<std::string, std::int64_t> in_flight_;
  Clock::time_point start_ = Clock::now();
};

}  // namespace pixhoard::cli
