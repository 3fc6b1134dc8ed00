#pragma once
// The demo account's albums, drawn once and offered on both APIs alike.

#include <optional>
#include <string>
#include <vector>

namespace pixhoard::demo {

struct SampleImage {
  std::string id;  // digits, unique across the account
  std::string file_name;
  std::string data;  // JPEG bytes
  std::string taken;  // ISO date and time the photo was taken; "" when unknown
};

struct SampleAlbum {
  std::string id;  // digits
  std::string title;
  // The old API's category, and the top folder on the current one.
  std::optional<std::string> category;
  std::string subfolder;  // a folder below the category on the current API; "" for none
  bool is_private = false;  // the current API serves its files to signed requests only
  std::vector<SampleImage> images{};
};

std::vector<SampleAlbum> sample_albums();

}  // namespace pixhoard::demo
