/*
 * Wraps another ImageSource so that the archive index decides where albums and files live.
 * list_images moves an album's folder to its current place and builds, per album, a map from
 * case-folded file paths to the smallest image key holding them. locate_in then checks each
 * located file's name against the index, that map and the disk, renaming, keying or adopting
 * files; album_done drops the map. RecordOnly skips the moves and the map, so only what the
 * protocol reports goes to the run's memory.
 */
#include "archive/indexed_image_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include "archive/album_unchanged.h"
#include "archive/archive_index.h"
#include "archive/durable_rename.h"
#include "archive/file_md5.h"
#include "download/store_names.h"
#include "download/store_paths.h"

namespace pixhoard {
namespace {

// Size of a regular file at `path`, or -1 when it is missing or anything else; lstat keeps a link
// from counting as its target.
std::int64_t regular_size(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A path without a slash has an empty parent, which is what ends the folder cleanup walk in
// follow_album_move.
std::string parent_of(const std::string& local_path) {
  const std::size_t slash = local_path.rfind('/');
  return slash == std::string::npos ? std::string() : local_path.substr(0, slash);
}

std::string name_of(const std::string& local_path) {
  const std::size_t slash = local_path.rfind('/');
  return slash == std::string::npos ? local_path : local_path.substr(slash + 1);
}

// "IMG.JPG" -> "IMG (KEY).JPG": another image's file already has the name.
std::string with_key(const std::string& name, const std::string& key) {
  // No dot, or only a leading one, puts the key at the end: ".hidden" becomes ".hidden (K)".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + " (" + key + ")";
  return name.substr(0, dot) + " (" + key + ")" + name.substr(dot);
}

// The service's name without the " (KEY)" a source adds to tell apart images
// that share one: whether it is there depends on the album's other images,
// not on this one's name.
std::string without_key(const std::string& name, const std::string& key) {
  const std::string mark = " (" + key + ")";
  const std::size_t at = name.rfind(mark);
  if (at == std::string::npos) return name;
  const std::string rest = name.substr(at + mark.size());
  // Only the last mark is stripped, and only before nothing or a single extension: "IMG (K).JPG"
  // gives "IMG.JPG", but "IMG (K).tar.gz" and "IMG (K)x" stay whole.
  if (!rest.empty() && (rest[0] != '.' || rest.find('.', 1) != std::string::npos)) return name;
  return name.substr(0, at) + rest;
}

}  // namespace

IndexedImageSource::IndexedImageSource(ImageSource& inner, ArchiveIndex& index, RunMemory& memory,
                                       Mode mode, bool sidecars,
                                       std::function<void(const std::string&)> notice)
    : inner_(inner),
      index_(index),
      memory_(memory),
      mode_(mode),
      sidecars_(sidecars),
      notice_(std::move(notice)) {}

void IndexedImageSource::tell(const std::string& text) const {
  if (notice_) notice_(text);
}

std::optional<std::size_t> IndexedImageSource::album_kept(const AlbumRef& album) {
  if (mode_ != Mode::Follow) return std::nullopt;
  const std::string folder = album_folder(album);
  const std::optional<IndexedAlbum> indexed = follow_album_move(album, folder);
  // A refused move leaves the row at its old path, which differs from `folder`, so the album is
  // not kept and is listed instead.
  if (!indexed || indexed->local_path != folder || !album_unchanged(*indexed, album, sidecars_)) {
    return std::nullopt;
  }
  const std::vector<StoredFile> files = index_.files_of(album.id);
  // A file stored under an older naming rule moves to its name under this
  // one when the album is gone through (match_indexed_name).
  for (const StoredFile& file : files) {
    if (!is_safe_component(name_of(file.local_path))) return std::nullopt;
  }
  return files_present(index_.output_folder(), files);
}

std::vector<std::string> IndexedImageSource::list_images(const AlbumRef& album) {
  if (mode_ != Mode::RecordOnly) {
    // This is where a ListAll run follows a move, since album_kept does nothing outside Follow
    // mode.
    follow_album_move(album, album_folder(album));
    std::map<std::string, std::string> holders;
    for (const IndexedImage& image : index_.images_of(album.id)) {
      std::string& holder = holders[folded_name(image.local_path)];
      // Two paths that fold alike go to the smaller key: "a.jpg" under key B and "A.JPG" under key
      // A leave A holding the name.
      if (holder.empty() || image.key < holder) holder = image.key;
    }
    // Only the assignment is locked; folded_holder and note_moved read and change the map under
    // the same mutex.
    const std::lock_guard lock(folded_mutex_);
    folded_holders_[album.id] = std::move(holders);
  }
  std::vector<std::string> keys = inner_.list_images(album);
  memory_.album_listed(album.id, keys);
  return keys;
}

std::optional<IndexedAlbum> IndexedImageSource::follow_album_move(const AlbumRef& album,
                                                                   const std::string& folder) {
  std::optional<IndexedAlbum> indexed = index_.album(album.id);
  // No row, or a row already at `folder`: nothing to move.
  if (!indexed || indexed->local_path == folder) return indexed;
  const std::string from = index_.full_path(indexed->local_path);
  const std::string to = index_.full_path(folder);
  if (!is_directory(from)) return indexed;  // gone from the disk: fetched into its new place
  if (!durable_rename(from, to)) {
    tell("The album's folder \"" + to + "\" exists already; \"" + from + "\" stays as it is.");
    return indexed;
  }
  // The index learns the new path only after the rename, and the returned copy is patched so
  // callers see the folder where it now is.
  index_.move_album(album.id, folder);
  const std::string left = indexed->local_path;
  indexed->local_path = folder;
  tell("Moved \"" + from + "\" to \"" + to + "\": the album was renamed or moved on the service.");
  // Folders the album left behind go when empty; rmdir never removes anything else.
  for (std::string parent = parent_of(left); !parent.empty(); parent = parent_of(parent)) {
    if (::rmdir(index_.full_path(parent).c_str()) != 0) break;
  }
  return indexed;
}

void IndexedImageSource::album_done(const AlbumRef& album) {
  {
    const std::lock_guard lock(folded_mutex_);
    // Later lookups for this album find no map, so folded_holder gives "" for it.
    folded_holders_.erase(album.id);
  }
  inner_.album_done(album);
}

std::string IndexedImageSource::folded_holder(const std::string& album_key,
                                              const std::string& local_path) {
  const std::lock_guard lock(folded_mutex_);
  const auto album = folded_holders_.find(album_key);
  // No map (RecordOnly, not yet listed, or done) gives "" just as an unheld name does.
  if (album == folded_holders_.end()) return {};
  const auto holder = album->second.find(folded_name(local_path));
  return holder == album->second.end() ? std::string() : holder->second;
}

void IndexedImageSource::note_moved(const std::string& album_key, const std::string& image_key,
                                    const std::string& from, const std::string& to) {
  const std::lock_guard lock(folded_mutex_);
  const auto album = folded_holders_.find(album_key);
  if (album == folded_holders_.end()) return;
  const auto left = album->second.find(folded_name(from));
  // The old name is released only if this image held it; the new one goes to this image unless a
  // smaller key already has it.
  if (left != album->second.end() && left->second == image_key) album->second.erase(left);
  std::string& holder = album->second[folded_name(to)];
  if (holder.empty() || image_key < holder) holder = image_key;
}

RemoteFile IndexedImageSource::locate(const std::string& image_id) {
  return inner_.locate(image_id);
}

std::optional<std::chrono::seconds> IndexedImageSource::retry_transfer(const HttpError& error,
                                                                       int attempt) {
  return inner_.retry_transfer(error, attempt);
}

RemoteFile IndexedImageSource::locate_in(const AlbumRef& album, const std::string& image_id) {
  RemoteFile remote = inner_.locate_in(album, image_id);
  // `located` keeps the protocol's own name, copied before matching may change remote.file_name;
  // matching only sets its md5_on_disk.
  LocatedImage located{remote.file_name, remote.size, remote.md5, remote.modified_time, false};
  if (mode_ != Mode::RecordOnly && !remote.file_name.empty()) {
    match_indexed_name(album, image_id, remote, located);
  }
  memory_.image_located(album.id, image_id, located);
  return remote;
}

void IndexedImageSource::follow_sidecar(const std::string& from, const std::string& to) {
  const std::string from_sidecar = from + ".xmp";
  const std::string to_sidecar = to + ".xmp";
  // Photo managers find a sidecar by its photo's name, the user's edits too.
  const std::string from_path = index_.full_path(from_sidecar);
  if (regular_size(from_path) < 0) return;
  try {
    // A false return, the new name taken, leaves the sidecar and its index row where they were.
    if (!durable_rename(from_path, index_.full_path(to_sidecar))) return;
  } catch (const std::runtime_error& e) {
    // The photo is whole under its new name; its sidecar stays where it was.
    tell(e.what());
    return;
  }
  // The index row moves only after the file has.
  index_.move_sidecar(from_sidecar, to_sidecar);
}

void IndexedImageSource::match_indexed_name(const AlbumRef& album, const std::string& image_id,
                                            RemoteFile& remote, LocatedImage& located) {
  const std::string folder = album_folder(album);
  const std::optional<IndexedImage> indexed = index_.image(album.id, image_id);
  // Indexed in this very folder: the file keeps or changes its name. Otherwise, new or indexed
  // elsewhere, the image gets a fresh name below.
  if (indexed && parent_of(indexed->local_path) == folder) {
    const std::string stored_name = name_of(indexed->local_path);
    const std::string holder = folded_holder(album.id, indexed->local_path);
    // Stored "IMG.JPG", service now "IMG (K).JPG" because another image took "IMG.JPG" there: both
    // strip to "IMG.JPG", so the file keeps its name.
    if (without_key(indexed->service_name, image_id) == without_key(remote.file_name, image_id) &&
        is_safe_component(stored_name) && (holder.empty() || holder == image_id)) {
      // The name it was stored under, whatever names others have taken since.
      remote.file_name = stored_name;
      return;
    }
    // Renamed on the service, or stored under an older naming rule ("a:b.jpg",
    // "CON.jpg", or "été.jpg" beside "ÉTÉ.jpg"): the file moves to the name
    // this run gives it.
    const std::string renamed = folder + "/" + stored_file_name(remote.file_name, image_id);
    const std::string from = index_.full_path(indexed->local_path);
    const std::string to = index_.full_path(renamed);
    const std::string taker = folded_holder(album.id, renamed);
    // Moves only a file still whole by size, to a path no indexed image has and no other key holds
    // folded; otherwise nothing moves and remote.file_name stays the service's.
    if (regular_size(from) == indexed->size && !index_.image_at(renamed) &&
        (taker.empty() || taker == image_id) && durable_rename(from, to)) {
      index_.set_image_path(album.id, image_id, remote.file_name, renamed);
      note_moved(album.id, image_id, indexed->local_path, renamed);
      // Equal key-stripped names mean only the naming rule changed; different ones mean the
      // service renamed it.
      tell("Renamed \"" + from + "\" to \"" + to +
           (without_key(indexed->service_name, image_id) == without_key(remote.file_name, image_id)
                ? "\": a name that not every disk can hold."
                : "\": the file was renamed on the service."));
      follow_sidecar(indexed->local_path, renamed);
    }
    return;
  }
  std::string local = folder + "/" + stored_file_name(remote.file_name, image_id);
  const std::optional<IndexedImage> holder = index_.image_at(local);
  const std::string folded = folded_holder(album.id, local);
  // Taken when another image's indexed file has this exact path, or another key holds it once case
  // is folded.
  if ((holder && !(holder->album_key == album.id && holder->key == image_id)) ||
      (!folded.empty() && folded != image_id)) {
    // Another image's file has the name: neither is overwritten.
    remote.file_name = with_key(remote.file_name, image_id);
    local = folder + "/" + stored_file_name(remote.file_name, image_id);
  }
  const std::string path = index_.full_path(local);
  // No MD5 or size from the service, or no regular file of exactly that size: nothing is flagged.
  if (remote.md5.empty() || !remote.size || regular_size(path) != *remote.size) return;
  // A file already there of the right size: this image's when its bytes are.
  if (file_md5(path) == remote.md5) {
    located.md5_on_disk = true;
  } else {
    remote.replace_existing = true;
  }
}

}  // namespace pixhoard
