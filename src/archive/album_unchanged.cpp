#include "archive/album_unchanged.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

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
                                         const std::vector<StoredFile>& files) {
  // An album's files share a folder: each is looked up in the open folder, not
  // from the root of the file system again (the path walk was most of a stat).
  std::string open_folder;
  int folder_fd = -1;
  const auto close_folder = [&] {
    if (folder_fd >= 0) ::close(folder_fd);
    folder_fd = -1;
  };
  for (const StoredFile& file : files) {
    // Views into the path, not copies: this runs for every file of the album.
    const std::size_t slash = file.local_path.rfind('/');
    const bool at_top = slash == std::string::npos;
    const std::string_view folder(file.local_path.data(), at_top ? 0 : slash);
    const char* name = file.local_path.c_str() + (at_top ? 0 : slash + 1);
    if (folder_fd < 0 || folder != open_folder) {
      close_folder();
      open_folder = folder;
      const std::string path = at_top ? output_folder : output_folder + "/" + open_folder;
      folder_fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder_fd < 0) return std::nullopt;
    }
    struct stat info {};
    // A second name: a run cut between linking the file into place and
    // dropping its part's name; the album is gone through, which removes it.
    if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_size != file.size || info.st_nlink > 1) {
      close_folder();
      return std::nullopt;
    }
  }
  close_folder();
  return files.size();
}

}  // namespace pixhoard
