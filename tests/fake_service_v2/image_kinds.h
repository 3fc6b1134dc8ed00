#pragma once
// The kinds of image the fake's albums hold, for tests, benchmarks and the demo.

#include <string>
#include <utility>

#include "fake_service_v2/fake_service_v2.h"

namespace pixhoard::fake_v2 {

inline Image image(std::string key, std::string name, std::string data) {
  Image i;
  i.key = std::move(key);
  i.serial = 1;
  i.file_name = std::move(name);
  i.data = std::move(data);
  return i;
}
// Served only to a signed request.
inline Image private_image(std::string key, std::string name, std::string data) {
  Image i = image(std::move(key), std::move(name), std::move(data));
  i.signed_only = true;
  return i;
}
// A video without an original; the service offers its largest video when there is one.
inline Image generated_video(std::string key, std::string name, std::string largest) {
  Image i = image(std::move(key), std::move(name), "");
  i.is_video = true;
  i.archived = false;
  i.largest_video = std::move(largest);
  return i;
}
// An image whose original the service does not offer.
inline Image unarchived_image(std::string key, std::string name) {
  Image i = image(std::move(key), std::move(name), "never served");
  i.archived = false;
  return i;
}
// An image whose listed MD5 names other bytes.
inline Image wrong_md5_image(std::string key, std::string name, std::string data) {
  Image i = image(std::move(key), std::move(name), std::move(data));
  i.wrong_md5 = true;
  return i;
}

// A video whose ArchivedUri is its still (a path ending "-D.jpg", the still's
// size and MD5); the video itself comes from !largestvideo.
inline Image video_with_still(std::string key, std::string name, std::string still,
                              std::string largest) {
  Image i = image(std::move(key), std::move(name), std::move(still));
  i.is_video = true;
  const std::size_t dot = i.file_name.rfind('.');
  i.archived_name = i.file_name.substr(0, dot) + "-D.jpg";
  i.largest_video = std::move(largest);
  return i;
}
// A video whose ArchivedUri is the uploaded file, with the service's own
// rendition beside it.
inline Image original_video(std::string key, std::string name, std::string original,
                            std::string largest) {
  Image i = image(std::move(key), std::move(name), std::move(original));
  i.is_video = true;
  i.largest_video = std::move(largest);
  return i;
}

}  // namespace pixhoard::fake_v2
