#include "archive/album_unchanged.h"

#include <sys/stat.h>

namespace pixhoard {

bool album_unchanged(const IndexedAlbum& indexed, const AlbumRef& album, bool sidecars_wanted) {
  return indexed.listed_at && (indexed.sidecars_written || !sidecars_wanted) &&
         indexed.key == album.id && !album.last_updated.empty() &&
         !album.images_last_updated.empty() && album.image_count &&
         indexed.last_updated == album.last_updated &&
         indexed.images_last_updated == album.images_last_updated &&
         indexed.image_count == album.image_count;
}

std::optional<std::size_t> files_present(const std::string& output_folder,
                                         const std::vector<IndexedImage>& images) {
  std::size_t files = 0;
  for (const IndexedImage& image : images) {
    if (image.gone_since) continue;
    struct stat info {};
    const std::string path = output_folder + "/" + image.local_path;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != image.size) {
      return std::nullopt;
    }
    ++files;
  }
  return files;
}

}  // namespace pixhoard
