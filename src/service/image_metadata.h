#pragma once
// What the photographer wrote about an image on the service, as the current
// API gives it. Everything may be empty: the old API gives none of it.

#include <optional>
#include <string>
#include <vector>

namespace pixhoard {

struct ImageMetadata {
  std::string image_key;
  std::string web_uri;  // the image's page on the service
  std::string title;
  std::string caption;
  std::vector<std::string> keywords;
  // Degrees (north and east positive) and metres; unset when the service gives 0 or nothing.
  std::optional<double> latitude, longitude, altitude;
};

}  // namespace pixhoard
