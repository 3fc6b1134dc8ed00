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

struct AlbumListing {
  std::vector<std::string> keys;
  bool from_index = false;  // unchanged on the service: the index answered
};

struct LocatedImage {
  std::string service_name;  // the file name the service gave
  std::optional<std::int64_t> size;
  std::string md5;
  std::optional<std::int64_t> taken;
  // `md5` is that of the bytes already on disk under the image's name (an
  // indexed or adopted file): nothing needs reading again.
  bool md5_on_disk = false;
};

class RunMemory {
 public:
  void album_listed(const std::string& album_key, AlbumListing listing) {
    const std::lock_guard lock(mutex_);
    listings_[album_key] = std::move(listing);
  }
  std::optional<AlbumListing> listing(const std::string& album_key) const {
    const std::lock_guard lock(mutex_);
    const auto it = listings_.find(album_key);
    if (it == listings_.end()) return std::nullopt;
    return it->second;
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

 private:
  mutable std::mutex mutex_;
  std::map<std::string, AlbumListing> listings_;
  std::map<std::pair<std::string, std::string>, LocatedImage> images_;
};

}  // namespace pixhoard
