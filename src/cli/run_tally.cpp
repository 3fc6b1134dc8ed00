/*
 * Keeps the running count of a fetch from the runner's reports: one AlbumTally per album given at
 * construction, the run's totals, and the latest byte count of each transfer still in flight,
 * keyed by image ID. album_started and album_unchanged fill in an album's figures, while
 * transfer_progress and image_done move bytes from in flight to done. list_failures folds in,
 * after the run, the albums whose image list could not be had. The derived figures are worked out
 * on each call from these counts and the steady clock read at construction. take_album and
 * take_remaining_albums let each album's line go out once.
 */
#include "cli/run_tally.h"

namespace pixhoard::cli {

RunTally::RunTally(const std::vector<AlbumRef>& albums) {
  albums_.reserve(albums.size());
  for (const AlbumRef& album : albums) albums_.push_back(AlbumTally{album});
}

void RunTally::album_started(std::size_t album_index, std::size_t image_count) {
  // An index past the album list is ignored, here and in every per-album step below.
  if (album_index >= albums_.size()) return;
  AlbumTally& tally = albums_[album_index];
  // started_ counts an album once, however often it is started.
  if (!tally.started) ++started_;
  tally.started = true;
  tally.images = image_count;
  listed_images_ += image_count;
  current_ = album_index;
}

void RunTally::album_unchanged(std::size_t album_index, std::size_t files) {
  album_started(album_index, files);
  // The run's skipped total grows before the index check, so only the album's own figures need a
  // valid index.
  skipped_ += files;
  if (album_index >= albums_.size()) return;
  albums_[album_index].skipped = files;
  albums_[album_index].unchanged = true;
}

void RunTally::transfer_progress(const std::string& image_id, std::int64_t bytes) {
  // The report carries the image's bytes so far, so each report replaces the last and bytes_so_far
  // adds one figure per image.
  in_flight_[image_id] = bytes;
}

bool RunTally::cut_by_stop(const ImageReport& report) {
  // The runner's mark for it: a failure with no text for the window.
  return report.outcome == ImageOutcome::Failed && report.display_text.empty();
}

void RunTally::image_done(const ImageReport& report) {
  // Dropped from in flight first, so its partial bytes are not counted again once its final bytes
  // land in bytes_done_.
  in_flight_.erase(report.image_id);
  AlbumTally* tally = report.album_index < albums_.size() ? &albums_[report.album_index] : nullptr;
  // A stopped image counts only in its album's stopped figure, never in the run's totals or
  // images_done.
  if (cut_by_stop(report)) {
    if (tally) ++tally->stopped;
    return;
  }
  switch (report.outcome) {
    case ImageOutcome::Stored:
      ++stored_;
      bytes_done_ += report.bytes;
      if (tally) {
        ++tally->stored;
        tally->bytes += report.bytes;
      }
      break;
    case ImageOutcome::Skipped:
      ++skipped_;
      if (tally) ++tally->skipped;
      break;
    case ImageOutcome::Failed:
      ++failed_;
      if (tally) ++tally->failed;
      break;
  }
}

std::int64_t RunTally::bytes_so_far() const {
  std::int64_t bytes = bytes_done_;
  // Example: 10 MiB finished plus two transfers at 1 and 2 MiB gives 13 MiB.
  for (const auto& [id, partial] : in_flight_) bytes += partial;
  return bytes;
}

double RunTally::seconds() const {
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

double RunTally::rate() const {
  const double elapsed = seconds();
  return elapsed > 0 ? static_cast<double>(bytes_so_far()) / elapsed : 0.0;
}

std::optional<double> RunTally::seconds_left() const {
  const std::size_t done = images_done();
  if (done == 0 || started_ == 0) return std::nullopt;
  // Example: 2 of 5 albums started with 100 images listed gives 50 a album and 250 expected; 25
  // done in 50 s leaves 225 × 50 / 25 = 450 s.
  const double per_album = static_cast<double>(listed_images_) / static_cast<double>(started_);
  const double expected = static_cast<double>(listed_images_) +
                          per_album * static_cast<double>(albums_.size() - started_);
  const double left = expected - static_cast<double>(done);
  return left > 0 ? left * seconds() / static_cast<double>(done) : 0.0;
}

void RunTally::list_failures(const JobSummary& summary) {
  for (const ImageReport& failure : summary.failures) {
    // Only list failures carry an empty image ID; image failures are already counted through
    // image_done.
    if (!failure.image_id.empty() || failure.album_index >= albums_.size()) continue;
    AlbumTally& tally = albums_[failure.album_index];
    // A second list failure for the same album is not counted again.
    if (!tally.list_failure.empty()) continue;
    if (!tally.started) ++started_;
    tally.started = true;
    tally.list_failure = failure.reason.empty() ? std::string("failed") : failure.reason;
    ++tally.failed;
    ++failed_;
  }
}

bool RunTally::take_album(std::size_t index) {
  if (index >= albums_.size() || albums_[index].reported) return false;
  albums_[index].reported = true;
  return true;
}

std::vector<std::size_t> RunTally::take_remaining_albums() {
  std::vector<std::size_t> due;
  for (std::size_t i = 0; i < albums_.size(); ++i) {
    // Albums never started get no line.
    if (albums_[i].started && take_album(i)) due.push_back(i);
  }
  return due;
}

}  // namespace pixhoard::cli
