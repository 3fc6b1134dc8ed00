#pragma once
// Which album the window's album label names while several transfers run at
// once: their reports interleave across albums, and a label that followed
// each report would jump between them. It names the oldest album (in the
// job's order) still in progress, with that album's count, and the album that
// ended last once none is in progress.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

class AlbumsInProgress {
 public:
  struct Shown {
    std::size_t album_index = 0;
    std::string entry;
    std::int32_t image_count = 0;
    std::int32_t images_done = 0;
    bool operator==(const Shown&) const = default;
  };

  void start(std::size_t album_index, const std::string& entry, std::int32_t image_count);
  // One more image of the album reached its outcome.
  void image_done(std::size_t album_index);
  // The album is done with `images_done` of its images.
  void finish(std::size_t album_index, std::int32_t images_done);

  // Absent before any album started.
  std::optional<Shown> shown() const;

 private:
  std::map<std::size_t, Shown> in_progress_;  // by album index: the oldest first
  std::optional<Shown> last_finished_;
};
