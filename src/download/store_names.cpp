#include "download/store_names.h"

namespace pixhoard {

std::string file_name_from_url(const std::string& url) {
  const std::size_t slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

bool usable_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != "..";
}

std::string confined_name(const std::string& name) {
  if (name.empty()) return "_";
  // "_." and "_.." are ordinary names, never the folder itself or its parent.
  if (name == "." || name == "..") return "_" + name;
  std::string confined = name;
  for (char& c : confined) {
    // A NUL would cut the path short when it reaches the system, perhaps to "..".
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  return confined;
}

}  // namespace pixhoard
