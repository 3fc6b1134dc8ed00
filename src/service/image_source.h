#pragma once
// What the download runner needs of a protocol: the images of an album and,
// for each, where its file is. One implementation per protocol; the runner
// knows none of them.
//
// Threading: list_images(), locate() and the transfer run on the runner's
// transfer threads, several at once when the job asks for more than one
// transfer: the lists of the next albums are read while images of earlier ones
// are located and fetched. An implementation keeps no state that those calls
// change, or guards it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/image_metadata.h"

namespace pixhoard {

class HttpError;
class RatePace;

// What the service says a file is; its first bytes are held to it.
enum class MediaKind { Unknown, Photo, Video };

// An album as the user chose it: the service's ID and the album list entry,
// which names the album's folder.
struct AlbumRef {
  AlbumRef() = default;
  AlbumRef(std::string id_, std::string entry_) : id(std::move(id_)), entry(std::move(entry_)) {}

  std::string id;
  std::string entry;
  // The current API: the album's name and the folders above it, outermost
  // first, as the owner names them on the service. Empty on the old API,
  // whose albums have a category instead.
  std::string name;
  std::vector<std::string> folders;
  // The album's folder below the output folder, "/"-separated and made safe,
  // as place_albums() settled it over the whole album list; empty: the store
  // works it out from this album alone.
  std::string local_folder;
  // The current API's album list says when the album or its images last
  // changed and how many it holds; empty on the old API. The archive index
  // lists an album again only when one of them differs.
  std::string last_updated;
  std::string images_last_updated;
  std::optional<std::int64_t> image_count;
};

// One image's file as the service offers it.
struct RemoteFile {
  std::string url;
  // The name the file is stored under, before it is made safe as one path
  // component; empty when the service gave nothing usable.
  std::string file_name;
  std::optional<std::int64_t> size;  // bytes, when the service says
  std::string md5;                   // lower-case hex, when the service says
  std::optional<std::int64_t> modified_time;  // seconds since the epoch: the photo's own date
  std::vector<std::string> request_headers;    // what its download needs, "Name: value"
  bool follow_redirects = false;  // the headers above never go to another host
  bool plain_faults = false;      // see RequestOptions::plain_faults
  // What the owner wrote about the image, kept beside its file.
  ImageMetadata metadata;
  MediaKind kind = MediaKind::Unknown;  // Unknown: no check of the bytes
  // A video whose file turns out to hold a still: where the video itself is.
  // Empty when there is nowhere else to look. Throws as locate() does.
  std::function<RemoteFile()> video_elsewhere;
  // The job's shared pace, for the file's transfer too; null for none.
  RatePace* pace = nullptr;
  // A file already under the image's name is not this image (its checksum
  // differs): the store replaces it as it does a copy of the wrong size.
  bool replace_existing = false;
};

class ImageSource {
 public:
  virtual ~ImageSource() = default;

  // The album needs nothing this run: every file of it is on disk as the
  // service has it. Returns how many files it holds then, and the runner
  // neither lists it nor goes through its images; std::nullopt (the default)
  // runs it image by image. Throws as list_images() does.
  virtual std::optional<std::size_t> album_kept(const AlbumRef& album) {
    (void)album;
    return std::nullopt;
  }

  // The album's image IDs in the service's order. The service's answer for an
  // empty album is an empty list; any other refusal throws ServiceRefusal, a
  // transport failure HttpError.
  virtual std::vector<std::string> list_images(const AlbumRef& album) = 0;

  // The runner has told every image of the album: what the source keeps of
  // it for locate() may go, so that a run holds only the albums in flight.
  virtual void album_done(const AlbumRef& album) { (void)album; }

  // Where the image's file is. Throws ServiceRefusal or HttpError.
  virtual RemoteFile locate(const std::string& image_id) = 0;
  // The same for an image of `album`, which the store knows: a source that
  // keeps per-album names (the archive index's) answers for that album.
  virtual RemoteFile locate_in(const AlbumRef& album, const std::string& image_id) {
    (void)album;
    return locate(image_id);
  }

  // The image's file name as its owner knows it on the service, for naming a
  // failure; "" when the source knows none.
  virtual std::string owner_file_name(const std::string& image_id) {
    (void)image_id;
    return {};
  }

  // Whether a transfer of one of its files that failed with `error` is tried
  // again, and after how long; `attempt` counts the tries that failed before
  // this one. The source tells the user of the wait. By default never.
  virtual std::optional<std::chrono::seconds> retry_transfer(const HttpError& error, int attempt) {
    (void)error;
    (void)attempt;
    return std::nullopt;
  }
};

}  // namespace pixhoard
