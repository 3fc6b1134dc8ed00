/*
 * Keeps a per-album count in a map keyed by album index, so shown() yields the lowest index still
 * in progress; finish() moves an album out into last_finished_, which shown() falls back to once
 * the map is empty.
 */
#include "app/albums_in_progress.h"

void AlbumsInProgress::start(std::size_t album_index, const std::string& entry,
                             std::int32_t image_count) {
  // Starting an index again overwrites its entry, and its count goes back to zero.
  in_progress_[album_index] = {album_index, entry, image_count, 0};
}

void AlbumsInProgress::image_done(std::size_t album_index) {
  const auto album = in_progress_.find(album_index);
  // A report for an album never started, or already finished, is dropped.
  if (album != in_progress_.end()) ++album->second.images_done;
}

void AlbumsInProgress::finish(std::size_t album_index, std::int32_t images_done) {
  const auto album = in_progress_.find(album_index);
  if (album == in_progress_.end()) return;
  album->second.images_done = images_done;
  last_finished_ = album->second;
  in_progress_.erase(album);
}

std::optional<AlbumsInProgress::Shown> AlbumsInProgress::shown() const {
  if (!in_progress_.empty()) return in_progress_.begin()->second;
  return last_finished_;
}
