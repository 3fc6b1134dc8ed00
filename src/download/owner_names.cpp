/*
 * Joins an album's folders, its name and the file name with "/", skipping empty parts, and gives
 * "" when the album has no name.
 */
#include "download/owner_names.h"

namespace pixhoard {

std::string owner_path(const AlbumRef& album, const std::string& file_name) {
  if (album.name.empty()) return {};
  std::string path;
  const auto add = [&path](const std::string& part) {
    if (!part.empty()) path += (path.empty() ? "" : "/") + part;
  };
  for (const std::string& folder : album.folders) add(folder);
  add(album.name);
  add(file_name);
  return path;
}

}  // namespace pixhoard
