#include "download/album_folder.h"

#include <QCryptographicHash>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "download/store_names.h"

namespace pixhoard {
namespace {

// A folder has no key in AlbumRef: a short digest of its name tells two long
// names apart that agree in their first bytes.
std::string name_digest(const std::string& name) {
  const QByteArray digest = QCryptographicHash::hash(QByteArrayView(name.data(), name.size()),
                                                     QCryptographicHash::Md5);
  return digest.toHex().left(8).toStdString();
}

std::string folder_component(const std::string& folder) {
  return safe_component(folder, name_digest(folder), ComponentKind::Folder);
}

std::string parent_of(const AlbumRef& album) {
  std::string path;
  for (const std::string& folder : album.folders) path += folder_component(folder) + "/";
  return path;
}

// The owner's folders as the whole album list places them: sibling folders
// whose names become one on a disk that folds case ("Paris" and "PARIS", "a:b"
// and "a?b") stay apart. The smallest name, byte by byte, keeps the plain one;
// every other gains " (<digest of its name>)", which depends on its own name
// alone, so adding or dropping a sibling never moves another.
class FolderPlaces {
 public:
  explicit FolderPlaces(const std::vector<AlbumRef*>& albums) {
    for (const AlbumRef* album : albums) {
      std::string parent;
      for (const std::string& folder : album->folders) {
        std::string& plain = smallest_[{parent, folded_name(folder_component(folder))}];
        if (plain.empty() || folder < plain) plain = folder;
        parent += folder;
        parent += '\0';
      }
    }
  }

  std::string parent_of(const AlbumRef& album) const {
    std::string parent;
    std::string path;
    for (const std::string& folder : album.folders) {
      const std::string plain = folder_component(folder);
      const auto smallest = smallest_.find({parent, folded_name(plain)});
      const bool keeps_name = smallest == smallest_.end() || smallest->second == folder;
      path += (keeps_name ? plain : safe_component(folder + " (" + name_digest(folder) + ")",
                                                   name_digest(folder), ComponentKind::Folder)) +
              "/";
      parent += folder;
      parent += '\0';
    }
    return path;
  }

 private:
  // (the folders above, by their service names; the folded name): the
  // smallest service name of that folded name there.
  std::map<std::pair<std::string, std::string>, std::string> smallest_;
};

std::string leaf_of(const AlbumRef& album, const std::string& name) {
  return safe_component(name, album.id, ComponentKind::Folder);
}

bool on_old_api(const AlbumRef& album) { return album.name.empty() && album.folders.empty(); }

}  // namespace

std::string album_folder(const AlbumRef& album) {
  if (!album.local_folder.empty()) return album.local_folder;
  // The entry ends in the album's ID: no other album's entry folds to it.
  if (on_old_api(album)) return safe_component(album.entry, album.id, ComponentKind::Folder);
  return parent_of(album) + leaf_of(album, album.name);
}

void place_albums(std::vector<AlbumRef>& albums) {
  std::vector<AlbumRef*> by_key;
  for (AlbumRef& album : albums) {
    album.local_folder.clear();
    if (on_old_api(album)) {
      album.local_folder = album_folder(album);
      continue;
    }
    by_key.push_back(&album);
  }
  const FolderPlaces folders(by_key);
  // Folders are shared by the albums in them; an album may not take their
  // place. Compared folded: a disk that folds case holds one of the two.
  std::set<std::string> taken;
  for (AlbumRef* album : by_key) {
    std::string parent = folders.parent_of(*album);
    while (!parent.empty()) {
      parent.pop_back();
      taken.insert(folded_name(parent));
      const std::size_t slash = parent.rfind('/');
      parent.resize(slash == std::string::npos ? 0 : slash + 1);
    }
  }
  std::stable_sort(by_key.begin(), by_key.end(),
                   [](const AlbumRef* a, const AlbumRef* b) { return a->id < b->id; });
  for (AlbumRef* album : by_key) {
    const std::string parent = folders.parent_of(*album);
    std::string folder = parent + leaf_of(*album, album->name);
    // Bounded: each album takes one name, so within albums.size() tries one is free.
    for (std::size_t n = 1; taken.count(folded_name(folder)) > 0 && n <= albums.size() + 1; ++n) {
      std::string name = album->name + " (" + album->id + ")";
      if (n > 1) name += " " + std::to_string(n);
      folder = parent + leaf_of(*album, name);
    }
    taken.insert(folded_name(folder));
    album->local_folder = folder;
  }
}

std::vector<AlbumRef> placed_albums(const std::vector<AlbumInfo>& albums) {
  std::vector<AlbumRef> refs;
  refs.reserve(albums.size());
  for (const AlbumInfo& album : albums) refs.push_back(album_ref(album));
  place_albums(refs);
  return refs;
}

}  // namespace pixhoard
