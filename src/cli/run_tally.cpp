#include "cli/run_tally.h"

namespace pixhoard::cli {

RunTally::RunTally(const std::vector<AlbumRef>& albums) {
  albums_.reserve(albums.size());
  for (const AlbumRef& album : albums) albums_.push_back(AlbumTally{album});
}

void RunTally::album_started(std::size_t album_index, std::size_t image_count) {
  if (album_index >= albums_.size()) return;
  AlbumTally& tally = albums_[album_index];
  if (!tally.started) ++started_;
  tally.started = true;
  tally.images = image_count;
  listed_images_ += image_count;
  current_ = album_index;
}

void RunTally::transfer_progress(const std::string& image_id, std::int64_t bytes) {
  in_flight_[image_id] = bytes;
}

void RunTally::image_done(const ImageReport& report) {
  in_flight_.erase(report.image_id);
  AlbumTally* tally = report.album_index < albums_.size() ? &albums_[report.album_index] : nullptr;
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
  const double per_album = static_cast<double>(listed_images_) / static_cast<double>(started_);
  const double expected = static_cast<double>(listed_images_) +
                          per_album * static_cast<double>(albums_.size() - started_);
  const double left = expected - static_cast<double>(done);
  return left > 0 ? left * seconds() / static_cast<double>(done) : 0.0;
}

bool RunTally::album_complete(std::size_t index) const {
  const AlbumTally& tally = albums_.at(index);
  return tally.started && tally.done() >= tally.images;
}

std::vector<std::size_t> RunTally::take_due_albums(bool ended) {
  std::vector<std::size_t> due;
  for (std::size_t i = 0; i < albums_.size(); ++i) {
    AlbumTally& tally = albums_[i];
    if (tally.reported || !tally.started || !(ended || album_complete(i))) continue;
    tally.reported = true;
    due.push_back(i);
  }
  return due;
}

}  // namespace pixhoard::cli
