/*
 * Gives an album's folder and a stored file's name, each passed through confined_name alone.
 */
#include "download/store_paths.h"

#include "download/store_names.h"

namespace pixhoard {

std::string album_folder(const AlbumRef& album) { return confined_name(album.entry); }

std::string stored_file_name(const std::string& service_name, const std::string& image_key) {
  (void)image_key;
  return confined_name(service_name);
}

}  // namespace pixhoard
