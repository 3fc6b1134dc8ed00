#pragma once
// What one run learns of each album and image as it goes, shared by the index's
// image source (which learns it) and its recorder (which writes it down once
// the files are on disk). Safe from any thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pixhoard {

struct LocatedImage {
  std::string service_name;  // the file name the service gave
  std::optional<std::int64_t> size;
  std::string md5;
  std::optional<std::int64_t> taken;
  // `md5` is that of the bytes already on disk under the image's name (an
  // indexed or adopted file): nothing needs reading again.
  bool md5_on_disk = false;
};

// Holds the albums in flight only: the recorder takes an album's listing and
// forgets its images once it has written them down.
class RunMemory {
 public:
  void album_listed(const std::string& album_key, std::vector<std::string> keys) {
    const std::lock_guard lock(mutex_);
    listings_[album_key] = std::move(keys);
  }
  // The album's listing, handed over once: the recorder's, when the album is done.
  std::optional<std::vector<std::string>> take_listing(const std::string& album_key) {
    const std::lock_guard lock(mutex_);
    const auto it = listings_.find(album_key);
    if (it == listings_.end()) return std::nullopt;
    std::vector<std::string> keys = std::move(it->second);
    listings_.erase(it);
    return keys;
  }
  void image_located(const std::string& album_key, const std::string& image_key,
                     LocatedImage image) {
    const std::lock_guard lock(mutex_);
    images_[{album_key, image_key}] = std::move(image);
  }
  std::optional<LocatedImage> located(const std::string& album_key,
                                      const std::string& image_key) const {
    const std::lock_guard lock(mutex_);
    const auto it = images_.find({album_key, image_key});
    if (it == images_.end()) return std::nullopt;
    return it->second;
  }
  // The album is recorded: what was learnt of its images is no longer needed.
  void forget_album(const std::string& album_key) {
    const std::lock_guard lock(mutex_);
    listings_.erase(album_key);
    auto it = images_.lower_bound({album_key, std::string()});
    while (it != images_.end() && it->first.first == album_key) it = images_.erase(it);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> listings_;
  std::map<std::pair<std::string, std::string>, LocatedImage> images_;
};

}  // namespace pixhoard
