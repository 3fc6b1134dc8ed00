#pragma once
// The images of an album on the service's current API, and where each one's
// original file is: ArchivedUri (signed, for private albums), or for a video
// whose ArchivedUri is missing or is its still, the largest video file. A file that has moved is followed; its
// signature never goes to another host.
//
// Two images with one file name in an album both keep a file: the one with the
// smallest ImageKey keeps the name, every other gets "name (ImageKey).ext".
// That depends only on the album's content, never on the listing's order, so
// a second run finds the same names.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/image_source.h"
#include "service/v2/page_reader.h"
#include "service/v2/v2_api.h"

namespace pixhoard::v2 {

// One AlbumImage as the download needs it.
struct AlbumImage {
  std::string key;
  std::string serial;
  std::string file_name;     // as uploaded
  std::string archived_uri;  // "" when the service offers no original
  std::optional<std::int64_t> archived_size;
  std::string archived_md5;
  bool is_video = false;
  std::optional<std::int64_t> taken;  // DateTimeOriginal; never the upload Date
  ImageMetadata metadata;
};

AlbumImage read_album_image(const QJsonObject& item);

// The name each image's file gets (key -> name), duplicates told apart as above.
std::map<std::string, std::string> stable_file_names(const std::vector<AlbumImage>& images);

// The headers a file's download carries: an Authorization signed over the
// file's own URL when it lies with the service (the API's host or another host
// of its domain, over HTTPS), none for any other host, which never sees the token.
std::vector<std::string> download_headers(const std::string& file_url, const std::string& api_base,
                                          const OAuth1Signer& signer);

class V2ImageSource : public ImageSource {
 public:
  // The API must outlive the source. A long album's image list is read
  // `reading.pages_at_once` pages at a time.
  explicit V2ImageSource(V2Api& api, PageReading reading = {});

  // AlbumRef::id is the AlbumKey; the IDs are ImageKeys, each once.
  std::vector<std::string> list_images(const AlbumRef& album) override;
  // ServiceRefusal with the reason when the image has no file to download.
  RemoteFile locate(const std::string& image_id) override;
  // A file the service rate-limits is tried again as an API request is, the
  // wait told through the request's on_status.
  // A rate limit's Retry-After is waited here, in full, in the request's pace
  // (told through the request's on_status); the transfer then goes again at once.
  std::optional<std::chrono::seconds> retry_transfer(const HttpError& error, int attempt) override;
  std::string owner_file_name(const std::string& image_id) override;
  void album_done(const AlbumRef& album) override;

 private:
  RemoteFile largest_video(const AlbumImage& image, const std::string& name);
  RemoteFile signed_file(RemoteFile file);

  V2Api& api_;
  const PageReading reading_;
  PageThreads page_threads_;  // for every list of the job at once
  RatePace own_pace_;  // when the request has no pace of a job
  std::mutex mutex_;
  std::map<std::string, AlbumImage> images_;     // by key, of every album listed so far
  std::map<std::string, std::string> names_;     // by key
  // An image may be in several albums: it goes when the last of them is done.
  std::map<std::string, int> albums_of_;                        // by key
  std::map<std::string, std::vector<std::string>> album_keys_;  // listed, by AlbumKey
};

}  // namespace pixhoard::v2
