#pragma once
// The protocol's image source seen through the archive index:
// - an album the rule in album_unchanged.h spares is kept as a whole: the
//   runner neither lists it nor goes through its images;
// - an album whose folder the index has elsewhere (renamed or moved on the
//   service) has that folder moved first, in one durable rename;
// - an indexed image keeps its file's name while the service's name for it
//   stays, and its file is renamed when that name changes;
// - a file already at an image's place but not in the index (an earlier
//   version's, a copy) is adopted when its size and MD5 are the service's, and
//   replaced when they are not.
// What it learns goes to the run's memory for the recorder.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "archive/archive_records.h"
#include "archive/run_memory.h"
#include "service/image_source.h"

namespace pixhoard {

class ArchiveIndex;
class RunMemory;

class IndexedImageSource : public ImageSource {
 public:
  enum class Mode {
    Follow,      // all of the above
    ListAll,     // all of the above, but every album is listed again
    RecordOnly,  // every album listed, every name the protocol's: the run is only learnt
  };

  // All three outlive the source. `sidecars`: the run keeps sidecars, so an
  // album last listed without them is listed again. `notice` hears each folder
  // and file moved, one line; it may be empty.
  IndexedImageSource(ImageSource& inner, ArchiveIndex& index, RunMemory& memory, Mode mode,
                     bool sidecars, std::function<void(const std::string&)> notice);

  std::optional<std::size_t> album_kept(const AlbumRef& album) override;
  std::vector<std::string> list_images(const AlbumRef& album) override;
  RemoteFile locate(const std::string& image_id) override;
  void album_done(const AlbumRef& album) override;
  RemoteFile locate_in(const AlbumRef& album, const std::string& image_id) override;
  std::optional<std::chrono::seconds> retry_transfer(const HttpError& error, int attempt) override;
  std::string owner_file_name(const std::string& image_id) override {
    return inner_.owner_file_name(image_id);
  }

 private:
  // The album's row as it stands after its folder followed it (when it could).
  std::optional<IndexedAlbum> follow_album_move(const AlbumRef& album, const std::string& folder);
  // The name `remote` gets in the album's folder, and the indexed file renamed
  // or adopted to match it.
  void match_indexed_name(const AlbumRef& album, const std::string& image_id, RemoteFile& remote,
                          LocatedImage& located);
  // The photo at `from` was renamed to `to` (local paths): its sidecar goes
  // with it unless the new name is taken.
  void follow_sidecar(const std::string& from, const std::string& to);
  void tell(const std::string& text) const;
  // The image whose indexed file in the album has `local_path`'s name as a
  // disk that folds case sees it (the smallest key of several), or "".
  std::string folded_holder(const std::string& album_key, const std::string& local_path);
  void note_moved(const std::string& album_key, const std::string& image_key,
                  const std::string& from, const std::string& to);

  ImageSource& inner_;
  ArchiveIndex& index_;
  RunMemory& memory_;
  const Mode mode_;
  const bool sidecars_;
  const std::function<void(const std::string&)> notice_;
  // Of each album in flight: its indexed files' paths, folded (folded_name),
  // each with the smallest image key holding it. Two files that only a disk
  // which folds case would merge are told apart by it, also in an archive
  // stored on one that does not.
  std::mutex folded_mutex_;
  std::map<std::string, std::map<std::string, std::string>> folded_holders_;
};

}  // namespace pixhoard
