#include "download/album_folder.h"

#include <QCryptographicHash>

#include <algorithm>
#include <set>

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

std::string parent_of(const AlbumRef& album) {
  std::string path;
  for (const std::string& folder : album.folders) {
    path += safe_component(folder, name_digest(folder), ComponentKind::Folder) + "/";
  }
  return path;
}

std::string leaf_of(const AlbumRef& album, const std::string& name) {
  return safe_component(name, album.id, ComponentKind::Folder);
}

bool on_old_api(const AlbumRef& album) { return album.name.empty() && album.folders.empty(); }

}  // namespace

std::string album_folder(const AlbumRef& album) {
  if (!album.local_folder.empty()) return album.local_folder;
  if (on_old_api(album)) return confined_name(album.entry);
  return parent_of(album) + leaf_of(album, album.name);
}

void place_albums(std::vector<AlbumRef>& albums) {
  std::vector<AlbumRef*> by_key;
  // Folders are shared by the albums in them; an album may not take their place.
  std::set<std::string> taken;
  for (AlbumRef& album : albums) {
    album.local_folder.clear();
    if (on_old_api(album)) {
      album.local_folder = album_folder(album);
      continue;
    }
    by_key.push_back(&album);
    std::string parent = parent_of(album);
    while (!parent.empty()) {
      parent.pop_back();
      taken.insert(parent);
      const std::size_t slash = parent.rfind('/');
      parent.resize(slash == std::string::npos ? 0 : slash + 1);
    }
  }
  std::stable_sort(by_key.begin(), by_key.end(),
                   [](const AlbumRef* a, const AlbumRef* b) { return a->id < b->id; });
  for (AlbumRef* album : by_key) {
    const std::string parent = parent_of(*album);
    std::string folder = parent + leaf_of(*album, album->name);
    // Bounded: each album takes one name, so within albums.size() tries one is free.
    for (std::size_t n = 1; taken.count(folder) > 0 && n <= albums.size() + 1; ++n) {
      std::string name = album->name + " (" + album->id + ")";
      if (n > 1) name += " " + std::to_string(n);
      folder = parent + leaf_of(*album, name);
    }
    taken.insert(folder);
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
