#pragma once
// The transfer bar's position over every file in flight at once: the bytes
// received of all of them against their sizes together. A file whose size is
// not known yet counts once it is.

#include <cstdint>
#include <map>
#include <string>

class TransfersInFlight {
 public:
  // `total` -1 (or 0) when the reply names no size.
  void update(const std::string& image_id, std::int64_t bytes, std::int64_t total);
  // The file has its outcome: it leaves the bar.
  void finish(const std::string& image_id);
  // 0..100
  int position() const;

 private:
  struct Progress {
    std::int64_t bytes = 0;
    std::int64_t total = -1;
  };
  std::map<std::string, Progress> in_flight_;
};
