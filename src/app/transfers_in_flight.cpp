/*
 * Keeps the latest bytes and size for each image in flight by its id; update overwrites, finish
 * forgets, and position sums the known sizes into one bar position.
 */
#include "app/transfers_in_flight.h"

#include "app/progress_position.h"

void TransfersInFlight::update(const std::string& image_id, std::int64_t bytes,
                               std::int64_t total) {
  // Each reading replaces the last for that image; a new id joins the bar.
  in_flight_[image_id] = {bytes, total};
}

void TransfersInFlight::finish(const std::string& image_id) { in_flight_.erase(image_id); }

int TransfersInFlight::position() const {
  std::int64_t bytes = 0;
  std::int64_t total = 0;
  for (const auto& [id, progress] : in_flight_) {
    // Bytes of a file with unknown size are left out too: A 50/100, B 30/unknown, C 150/300 give
    // 200/400, so 50.
    if (progress.total <= 0) continue;
    bytes += progress.bytes;
    total += progress.total;
  }
  return progress_position(bytes, total);
}
