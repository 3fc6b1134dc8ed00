#include "service/album_info.h"

namespace pixhoard {

std::string album_entry(const AlbumInfo& album) {
  return "(" + album.category + ") " + album.title + " -" + album.id;
}

AlbumRef album_ref(const AlbumInfo& album) {
  AlbumRef ref(album.id, album_entry(album));
  ref.last_updated = album.last_updated;
  ref.images_last_updated = album.images_last_updated;
  ref.image_count = album.image_count;
  return ref;
}

std::string album_id_from_entry(const std::string& entry) {
  const std::size_t dash = entry.rfind('-');
  return dash == std::string::npos ? entry : entry.substr(dash + 1);
}

}  // namespace pixhoard
