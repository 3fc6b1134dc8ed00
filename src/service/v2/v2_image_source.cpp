/*
 * Turns the service's AlbumImage listings into image records and then into download descriptions.
 * list_images reads an album's pages, drops repeated keys, fails the whole album when the list
 * falls short, works out stable file names, and files everything under the mutex in maps shared by
 * all albums. locate reads those maps, so for a given image it must run after some album's
 * list_images and before album_done has dropped that image's last count. Every file leaves through
 * signed_file, whose headers carry a signature only for the API's own host or domain over HTTPS. A
 * video whose ArchivedUri is missing or names an image type is fetched from largestvideo instead.
 */
#include "service/v2/v2_image_source.h"

#include <QDateTime>

#include <algorithm>
#include <set>

#include "download/store_names.h"
#include "download/store_paths.h"
#include "service/incomplete_list.h"
#include "service/service_refusal.h"
#include "service/v2/image_metadata_reader.h"
#include "service/v2/json_number.h"

namespace pixhoard::v2 {
namespace {

// A field sent as a number comes back as its integer's decimal text, so a key or serial compares
// as a string either way; any other non-string value gives "".
std::string text_of(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(QLatin1String(name));
  if (value.isDouble()) return std::to_string(value.toInteger());
  return value.toString().toStdString();
}

// Parsed as ISO 8601 with milliseconds; a missing or unparseable value gives nullopt, never the
// epoch, and a valid one gives whole seconds since the epoch.
std::optional<std::int64_t> time_of(const QJsonObject& object, const char* name) {
  const QDateTime time = QDateTime::fromString(object.value(QLatin1String(name)).toString(),
                                               Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  return time.toSecsSinceEpoch();
}

// ASCII letters only; bytes of non-ASCII UTF-8 names pass through unchanged.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// "IMG.jpg" with "K" gives "IMG (K).jpg"; a name with no dot, or only a leading one like ".jpg",
// gets the suffix at the end: ".jpg (K)".
std::string with_suffix(const std::string& name, const std::string& suffix) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + " (" + suffix + ")";
  return name.substr(0, dot) + " (" + suffix + ")" + name.substr(dot);
}

// Replaces only the last extension: "clip.mov" with "mp4" gives "clip.mp4", and "clip" gives
// "clip.mp4"; an empty extension leaves the name as it is.
std::string with_extension(const std::string& name, const std::string& extension) {
  if (extension.empty()) return name;
  const std::size_t dot = name.rfind('.');
  const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  return stem + "." + extension;
}

// "https://Host:443/x" -> "host"; "" for anything but an https URL.
std::string https_host(const std::string& url) {
  const std::string scheme = "https://";
  if (lower(url.substr(0, scheme.size())) != scheme) return {};
  std::string authority = url.substr(scheme.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // A URL carrying user info gets no host, so no signed header goes with it.
  if (authority.find('@') != std::string::npos) return {};
  // An IPv6 literal keeps its brackets and drops the port after "]": "[::1]:443" gives "[::1]".
  if (!authority.empty() && authority.front() == '[') {
    return lower(authority.substr(0, authority.find(']') + 1));
  }
  return lower(authority.substr(0, authority.find(':')));
}

// The URL's path ends in an image type's extension ("...-D.jpg").
bool names_image_type(const std::string& url) {
  static const char* const kImageTypes[] = {".jpg", ".jpeg", ".png", ".gif", ".heic", ".heif",
                                            ".webp", ".tif", ".tiff", ".bmp"};
  // Query and fragment are cut first, so "x-D.jpg?t=1" still matches.
  const std::string path = lower(url.substr(0, url.find_first_of("?#")));
  for (const char* type : kImageTypes) {
    const std::string tail = type;
    // The path must be longer than the extension itself.
    if (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0) {
      return true;
    }
  }
  return false;
}

// "https://h/x/video-K.mp4?t=1" -> "mp4"; "" when the path has none.
std::string extension_of(const std::string& url) {
  const std::string path = url.substr(0, url.find_first_of("?#"));
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  const std::string extension = path.substr(dot + 1);
  // Only 1 to 5 ASCII letters or digits count as an extension; anything longer or odder gives "".
  if (extension.empty() || extension.size() > 5 ||
      extension.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") !=
          std::string::npos) {
    return {};
  }
  return extension;
}

bool ends_with(const std::string& text, const std::string& tail) {
  // Strictly longer, so text equal to the tail is false; for hosts this makes the domain
  // ".example.com" never match a host that is the bare suffix itself.
  return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::vector<std::string> download_headers(const std::string& file_url, const std::string& api_base,
                                          const OAuth1Signer& signer) {
  const std::string host = https_host(file_url);
  const std::string api_host = https_host(api_base);
  // Anything not HTTPS, on either side, gets only the User-Agent.
  if (host.empty() || api_host.empty()) return {user_agent_header()};
  bool same_service = host == api_host;
  // api.example.com -> photos.example.com, but never a whole top-level domain.
  const std::size_t dot = api_host.find('.');
  // The domain keeps its leading dot, so "badexample.com" does not end with ".example.com".
  const std::string domain = dot == std::string::npos ? std::string() : api_host.substr(dot);
  // IP literals, whether all digits and dots or bracketed, have no domain to share.
  const bool is_name = api_host.find_first_not_of("0123456789.") != std::string::npos &&
                       api_host.front() != '[';
  // A second dot is required: from "api.com" the suffix would be ".com", which would take in every
  // host under it.
  if (!same_service && is_name && domain.find('.', 1) != std::string::npos) {
    same_service = ends_with(host, domain);
  }
  if (!same_service) return {user_agent_header()};
  // The signature covers the file's own URL, not the API base.
  return {signer.authorization(file_url), user_agent_header()};
}

AlbumImage read_album_image(const QJsonObject& item) {
  AlbumImage image;
  image.key = text_of(item, "ImageKey");
  image.serial = text_of(item, "Serial");
  image.file_name = text_of(item, "FileName");
  image.archived_uri = text_of(item, "ArchivedUri");
  image.archived_size = whole_number(item, "ArchivedSize");
  // Lowered so the checksum compares the same whatever case the service sends.
  image.archived_md5 = lower(text_of(item, "ArchivedMD5"));
  image.is_video = item.value(QStringLiteral("IsVideo")).toBool();
  // The upload time says nothing of when the photo was taken.
  image.taken = time_of(item, "DateTimeOriginal");
  image.metadata = read_image_metadata(item);
  return image;
}

std::map<std::string, std::string> stable_file_names(const std::vector<AlbumImage>& images) {
  // Same name as stored, up to letter case: a folder on a disk that folds case
  // cannot hold both ("IMG_1.JPG" and "img_1.jpg", "a:b.jpg" and "a?b.jpg").
  std::map<std::string, std::vector<const AlbumImage*>> by_name;
  for (const AlbumImage& image : images) {
    // Grouped by the folded stored name, so names that differ only in case or in characters the
    // store maps alike collide; images with no file name all share the "" group.
    const std::string stored =
        image.file_name.empty() ? std::string() : folded_name(stored_file_name(image.file_name, image.key));
    by_name[stored].push_back(&image);
  }
  std::map<std::string, std::string> names;
  for (auto& [name, group] : by_name) {
    // Sorting by key makes the winner independent of listing order: keys "B" and "A" both named
    // "IMG.JPG" give A "IMG.JPG" and B "IMG (B).JPG".
    std::sort(group.begin(), group.end(),
              [](const AlbumImage* a, const AlbumImage* b) { return a->key < b->key; });
    for (std::size_t i = 0; i < group.size(); ++i) {
      // No name at all stays so: the download gives such a file a name of its own.
      names[group[i]->key] = (i == 0 || name.empty())
                                 ? group[i]->file_name
                                 : with_suffix(group[i]->file_name, group[i]->key);
    }
  }
  return names;
}

std::vector<std::string> V2ImageSource::list_images(const AlbumRef& album) {
  std::vector<AlbumImage> images;
  std::set<std::string> keys;
  // A copy, so every album's listing shares the one page_threads_ pool.
  PageReading reading = reading_;
  reading.threads = &page_threads_;
  try {
    const std::optional<std::int64_t> total = read_pages(
        api_, "/api/v2/album/" + percent_encode(album.id) + "!images", QStringLiteral("AlbumImage"),
        [&](const QJsonObject& item) {
          AlbumImage image = read_album_image(item);
          // An image seen twice across pages is listed once.
          if (!image.key.empty() && keys.insert(image.key).second) {
            images.push_back(std::move(image));
          }
        },
        album_image_fields(), reading);
    // The count of distinct keys is what is held against the listing's Total.
    check_total(keys.size(), total);
  } catch (const ListIncomplete& e) {
    // A list cut short is no list: the album fails, and nothing of it is called gone.
    const std::string name = album.name.empty() ? album.entry : album.name;
    // Thrown before the lock is taken, so nothing of the album enters the shared maps; the album's
    // name falls back to its entry.
    throw ListIncomplete(IncompleteList{"image list of album \"" + name + "\"", e.what()}.text());
  }
  const std::map<std::string, std::string> names = stable_file_names(images);
  std::vector<std::string> ids;
  // Pages are read without the lock; only the shared maps are guarded.
  std::lock_guard lock(mutex_);
  std::vector<std::string>& kept = album_keys_[album.id];
  for (AlbumImage& image : images) {
    ids.push_back(image.key);
    kept.push_back(image.key);
    // Counted once per listing, so album_done of each listing album must run before the image
    // leaves the maps.
    ++albums_of_[image.key];
    // An image listed by a second album takes that album's name, which replaces the first.
    names_[image.key] = names.at(image.key);
    images_[image.key] = std::move(image);
  }
  return ids;
}

void V2ImageSource::album_done(const AlbumRef& album) {
  std::lock_guard lock(mutex_);
  const auto listed = album_keys_.find(album.id);
  if (listed == album_keys_.end()) return;
  for (const std::string& key : listed->second) {
    const auto uses = albums_of_.find(key);
    // The entries stay while another album still counts this image.
    if (uses == albums_of_.end() || --uses->second > 0) continue;
    albums_of_.erase(uses);
    images_.erase(key);
    names_.erase(key);
  }
  album_keys_.erase(listed);
}

RemoteFile V2ImageSource::locate(const std::string& image_id) {
  AlbumImage image;
  std::string name;
  {
    // A copy is taken under the lock, so the network calls below run without it.
    std::lock_guard lock(mutex_);
    const auto it = images_.find(image_id);
    if (it == images_.end()) {
      throw ServiceRefusal("The image " + image_id + " is not in any album listed.", {}, {});
    }
    image = it->second;
    name = names_.at(image_id);
  }
  // A video's ArchivedUri may be its still: a path that names an image type
  // goes straight to the video, any other has its bytes checked on arrival.
  if (image.is_video && (image.archived_uri.empty() || names_image_type(image.archived_uri))) {
    return largest_video(image, name);
  }
  if (image.archived_uri.empty()) {
    throw ServiceRefusal(
        "The service offers no original file for this image (the album's download setting or "
        "the access granted may not allow it).",
        {}, {});
  }
  RemoteFile file;
  file.file_name = name;
  file.modified_time = image.taken;
  file.metadata = image.metadata;
  file.url = image.archived_uri;
  file.size = image.archived_size;
  file.md5 = image.archived_md5;
  file.kind = image.is_video ? MediaKind::Video : MediaKind::Photo;
  if (image.is_video) {
    // The lambda keeps its own copies of image and name, so it still works after album_done erases
    // them; it holds `this`, so the source must outlive the file.
    file.video_elsewhere = [this, image, name] { return largest_video(image, name); };
  }
  return signed_file(std::move(file));
}

RemoteFile V2ImageSource::largest_video(const AlbumImage& image, const std::string& name) {
  QJsonObject video;
  try {
    // The video is addressed as "<ImageKey>-<Serial>", each part percent-encoded.
    video = api_.get("/api/v2/image/" + percent_encode(image.key) + "-" +
                     percent_encode(image.serial) + "!largestvideo")
                .value(QStringLiteral("LargestVideo"))
                .toObject();
  } catch (const ServiceRefusal& refusal) {
    // The service's code and message are kept; only the text is widened.
    throw ServiceRefusal("The service offers no file for this video: " +
                             std::string(refusal.what()),
                         refusal.code(), refusal.message());
  }
  RemoteFile file;
  file.url = text_of(video, "Url");
  if (file.url.empty()) throw ServiceRefusal("The service offers no file for this video.", {}, {});
  file.size = whole_number(video, "Size");
  file.md5 = lower(text_of(video, "MD5"));
  // The service's own rendition: its extension, the uploaded name's base.
  std::string extension = text_of(video, "Ext");
  // Without Ext, the URL's own extension is used: ".../video-K.mp4?t=1" gives "mp4".
  if (extension.empty()) extension = extension_of(file.url);
  // "clip.mov" with "mp4" gives "clip.mp4", matching the rendition actually sent.
  file.file_name = with_extension(name, extension);
  file.modified_time = image.taken;
  file.metadata = image.metadata;
  file.kind = MediaKind::Video;
  return signed_file(std::move(file));
}

RemoteFile V2ImageSource::signed_file(RemoteFile file) {
  // Signed here, just before the transfer, so that the time stamp is fresh.
  file.request_headers = download_headers(file.url, api_.base(), api_.signer());
  file.follow_redirects = true;
  file.plain_faults = true;
  // The job's shared pace, possibly null, goes with the transfer.
  file.pace = api_.request().pace();
  return file;
}

std::string V2ImageSource::owner_file_name(const std::string& image_id) {
  std::lock_guard lock(mutex_);
  const auto it = images_.find(image_id);
  // The uploaded name, not the stable one; "" for an image not held.
  return it == images_.end() ? std::string() : it->second.file_name;
}

std::optional<std::chrono::seconds> V2ImageSource::retry_transfer(const HttpError& error,
                                                                 int attempt) {
  const std::optional<std::chrono::seconds> wait =
      rate_limit_wait(error, attempt, api_.request().policy());
  // Anything but a 429 within the retry bound is left to the caller.
  if (!wait) return std::nullopt;
  // Waited here, in full and against the job's allowance; the transfer then goes at once.
  RatePace* pace = api_.request().pace();
  (pace != nullptr ? *pace : own_pace_).wait_refused(*wait);
  // Zero, because the wait already happened here.
  return std::chrono::seconds(0);
}

V2ImageSource::V2ImageSource(V2Api& api, PageReading reading)
    : api_(api),
      reading_(reading),
      page_threads_(std::max(1, reading.pages_at_once)),
      own_pace_(1, api.request().policy().allowance) {
  // on_status is looked up at each call, so one set on the request later still receives the text.
  own_pace_.on_status = [&api](const std::string& text) {
    if (api.request().on_status) api.request().on_status(text);
  };
}

}  // namespace pixhoard::v2
