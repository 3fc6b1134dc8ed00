#include "service/album_info.h"

namespace pixhoard {

std::string album_entry(const AlbumInfo& album) {
  return "(" + album.category + ") " + album.title + " -" + album.id;
}

std::string album_id_from_entry(const std::string& entry) {
  const std::size_t dash = entry.rfind('-');
  return dash == std::string::npos ? entry : entry.substr(dash + 1);
}

}  // namespace pixhoard
