/*
 * Builds the album list's text entries from AlbumInfo and reads the ID back out of an entry.
 */
#include "service/album_info.h"

namespace pixhoard {

std::string joined_folders(const std::vector<std::string>& folders) {
  std::string path;
  for (std::size_t i = 0; i < folders.size(); ++i) path += (i == 0 ? "" : "/") + folders[i];
  return path;
}

std::string album_entry(const AlbumInfo& album) {
  // Folders, when present, replace the category: folders {"Travel","2019"}, title "Paris", id
  // "abc" give "(Travel/2019) Paris -abc".
  const std::string folders = album.folders.empty() ? album.category : joined_folders(album.folders);
  return "(" + folders + ") " + album.title + " -" + album.id;
}

AlbumRef album_ref(const AlbumInfo& album) {
  AlbumRef ref(album.id, album_entry(album));
  ref.last_updated = album.last_updated;
  ref.images_last_updated = album.images_last_updated;
  ref.image_count = album.image_count;
  ref.name = album.name;
  ref.folders = album.folders;
  return ref;
}

std::string album_id_from_entry(const std::string& entry) {
  // rfind takes the last dash, so a title with dashes, as in "(x) Day-1 -abc", still yields "abc".
  const std::size_t dash = entry.rfind('-');
  return dash == std::string::npos ? entry : entry.substr(dash + 1);
}

}  // namespace pixhoard
