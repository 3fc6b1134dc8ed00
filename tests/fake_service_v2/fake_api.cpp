// The fake's API replies (the user, albums and images in pages, the largest
// video) and the files themselves.
#include <algorithm>

#include "fake_service_v2/fake_impl.h"
#include "fake_service_v2/json_text.h"
#include "fake_service_v2/media_bytes.h"

namespace pixhoard::fake_v2 {
namespace {

// What the owner wrote, as the service sends it: empty texts and zeros when unset,
// the place as decimal strings.
void add_metadata(JsonObject& json, const Album& album, const Image& image) {
  // Unset titles and captions come out as empty strings, as the service sends them.
  json.add("Title", json_string(image.title));
  json.add("Caption", json_string(image.caption));
  std::string joined;
  std::string array;
  for (const std::string& keyword : image.keywords) {
    // The same keywords twice: one string joined with "; " and a JSON array; e.g. {"a","b"} gives
    // "a; b" and ["a","b"].
    joined += (joined.empty() ? "" : "; ") + keyword;
    array += (array.empty() ? "" : ",") + json_string(keyword);
  }
  json.add("Keywords", json_string(joined));
  json.add("KeywordArray", "[" + array + "]");
  // std::to_string prints six decimals, e.g. 1.5 becomes "1.500000", sent as a string.
  json.add("Latitude", json_string(std::to_string(image.latitude)));
  json.add("Longitude", json_string(std::to_string(image.longitude)));
  // Altitude is truncated to a whole number and sent as a bare number.
  json.add("Altitude", std::to_string(static_cast<long long>(image.altitude)));
  json.add("WebUri", json_string("https://photos.example" + album.url_path + "/i-" + image.key));
}

}  // namespace

Image generated_image(const Album& album, int n) {
  Image image;
  // Keys follow "<album key>g<n>", the pattern serve_file parses back to recognise a generated
  // file.
  image.key = album.key + "g" + std::to_string(n);
  image.serial = 1;
  image.file_name = "IMG_" + std::to_string(n) + ".jpg";
  image.data = jpeg_bytes("generated " + image.key);
  return image;
}

namespace {

std::optional<std::set<std::string>> names_in(const Request& record, const std::string& param) {
  // An absent parameter means no filtering; a present but empty one gives an empty set that keeps
  // nothing.
  if (record.params.count(param) == 0) return std::nullopt;
  std::set<std::string> names;
  const std::string list = record.param(param);
  std::size_t at = 0;
  while (at <= list.size()) {
    // A comma-separated list; find's npos is clamped to the end, and empty pieces such as in
    // "a,,b" are skipped.
    const std::size_t end = std::min(list.find(',', at), list.size());
    if (end > at) names.insert(list.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

}  // namespace

ReplyFilter::ReplyFilter(const Request& record)
    : fields(names_in(record, "_filter")), links(names_in(record, "_filteruri")) {}

bool ReplyFilter::keeps_field(const std::string& name) const {
  // "Uris" is always kept so the link object survives any field filter.
  return name == "Uris" || !fields || fields->count(name) > 0;
}

bool ReplyFilter::keeps_link(const std::string& name) const {
  return !links || links->count(name) > 0;
}

std::string FakeServiceV2::Impl::image_json(const Album& album, const Image& image,
                                            const ReplyFilter& filter) const {
  JsonObject json([&](const std::string& name) { return filter.keeps_field(name); });
  json.add("ImageKey", json_string(image.key));
  json.add("Serial", std::to_string(image.serial));
  json.add("FileName", json_string(image.file_name));
  json.add("IsVideo", image.is_video ? "true" : "false");
  json.add("Format", json_string(image.is_video ? "MP4" : "JPG"));
  if (!image.date_time_original.empty()) {
    json.add("DateTimeOriginal", json_string(image.date_time_original));
  }
  if (!image.date.empty()) json.add("Date", json_string(image.date));
  add_metadata(json, album, image);
  if (image.archived) {
    json.add("ArchivedUri", json_string(file_url(album.key, image)));
    // The declared size wins when non-negative, letting a test report a size that differs from the
    // bytes served.
    json.add("ArchivedSize", std::to_string(image.declared_size >= 0
                                                ? image.declared_size
                                                : static_cast<std::int64_t>(image.data.size())));
    // With wrong_md5 the checksum is of the bytes plus "x", so it never matches the file served.
    json.add("ArchivedMD5", json_string(md5_hex(image.wrong_md5 ? image.data + "x" : image.data)));
  }
  // The image's own URI carries the serial after a '-', as do the Image and LargestVideo links.
  const std::string uri = "/api/v2/album/" + album.key + "/image/" + image.key + "-" +
                          std::to_string(image.serial);
  json.add("Uri", json_string(uri));
  JsonObject uris([&](const std::string& name) { return filter.keeps_link(name); });
  uris.add("Image", json_string("/api/v2/image/" + image.key + "-" + std::to_string(image.serial)));
  uris.add("LargestVideo", json_string("/api/v2/image/" + image.key + "-" +
                                       std::to_string(image.serial) + "!largestvideo"));
  uris.add("ImageComments", json_string(uri + "!comments"));
  json.add("Uris", uris.text());
  return json.text();
}

std::string FakeServiceV2::Impl::page(int total, const std::function<std::string(int)>& item,
                                      const Request& record, const std::string& locator) const {
  int start = 1;
  int asked = 10;
  try {
    // An unparsable start or count leaves the default for that value and any not yet read; both
    // are at least 1.
    if (!record.param("start").empty()) start = std::max(1, std::stoi(record.param("start")));
    if (!record.param("count").empty()) asked = std::max(1, std::stoi(record.param("count")));
  } catch (const std::exception&) {
  }
  ListShape shape = ListShape::Whole;
  for (const auto& [prefix, wanted] : list_shapes) {
    // Every prefix is checked and the last match wins, so a later entry overrides an earlier one.
    if (record.path.rfind(prefix, 0) == 0) shape = wanted;
  }
  const int served = total;
  // ShortOfTotal reports one more item than are served.
  if (shape == ListShape::ShortOfTotal) ++total;
  // asked is capped by page_size; NextPage still repeats the asked count.
  const int count = std::min(asked, page_size);
  // With overlap, a later page starts one item early.
  const int first = (page_overlap && start > 1) ? start - 1 : start;
  std::string list;
  int shown = 0;
  // Positions are one-based and stop at the served total; item gets a zero-based index.
  for (int i = first; i < first + count && i <= served; ++i, ++shown) {
    list += (list.empty() ? "" : ",") + item(i - 1);
  }
  JsonObject pages;
  pages.add("Total", std::to_string(total));
  pages.add("Start", std::to_string(start));
  pages.add("Count", std::to_string(shown));
  pages.add("RequestedCount", std::to_string(asked));
  // The repeated item is not counted as progress, and at least one step is taken; e.g. start 11,
  // page of 10 with overlap shows items 10 to 19, so next is 20.
  const int next = start + std::max(shown - (first < start ? 1 : 0), 1);
  // CutShort drops NextPage when the next page would not be full; e.g. total 25, next 21, count 10
  // gives 31 > 25.
  const bool cut = shape == ListShape::CutShort && next + count > total;
  if (next <= total && !cut) {
    pages.add("NextPage", json_string(record.path + "?start=" + std::to_string(next) +
                                      "&count=" + std::to_string(asked)));
  } else if (shape == ListShape::LoopsBack) {
    pages.add("NextPage", json_string(record.path + "?start=1&count=" + std::to_string(asked)));
  }
  JsonObject inner;
  // An empty page omits the list field entirely rather than sending an empty array.
  if (shown > 0) inner.add(locator, "[" + list + "]");
  inner.add("Pages", pages.text());
  return "{\"Response\":" + inner.text() + ",\"Code\":200,\"Message\":\"Ok\"}";
}

void FakeServiceV2::Impl::api(const Request& record, httplib::Response& response) {
  const std::string& path = record.path;
  // With _shorturis each link is a bare string instead of an object with a Uri field.
  const bool short_uris = record.params.count("_shorturis") > 0;
  const auto link = [&](const std::string& uri) {
    return short_uris ? json_string(uri) : "{\"Uri\":" + json_string(uri) + "}";
  };
  if (path == "/api/v2!authuser") {
    JsonObject uris;
    uris.add("UserAlbums", link("/api/v2/user/" + account.nick + "!albums"));
    uris.add("Node", link("/api/v2/node/root" + account.nick));
    JsonObject user;
    user.add("NickName", json_string(account.nick));
    user.add("Uri", json_string("/api/v2/user/" + account.nick));
    user.add("Uris", uris.text());
    json_reply(response, 200, "{\"Response\":{\"User\":" + user.text() + "}}");
    return;
  }
  if (path == "/api/v2/user/" + account.nick + "!albums") {
    const auto album_item = [&](int index) {
      const Album& album = account.albums[static_cast<std::size_t>(index)];
      const ReplyFilter filter(record);
      JsonObject json([&](const std::string& name) { return filter.keeps_field(name); });
      json.add("AlbumKey", json_string(album.key));
      json.add("Name", json_string(album.name));
      json.add("UrlPath", json_string(album.url_path));
      json.add("Uri", json_string("/api/v2/album/" + album.key));
      // The count includes generated images, which exist only when asked for.
      json.add("ImageCount", std::to_string(album.images.size() +
                                            static_cast<std::size_t>(album.generated_images)));
      json.add("NodeID", json_string(album_node_id(album)));
      if (!album.last_updated.empty()) json.add("LastUpdated", json_string(album.last_updated));
      if (!album.images_last_updated.empty()) {
        json.add("ImagesLastUpdated", json_string(album.images_last_updated));
      }
      JsonObject uris([&](const std::string& name) { return filter.keeps_link(name); });
      uris.add("AlbumImages", link("/api/v2/album/" + album.key + "!images"));
      uris.add("Node", link("/api/v2/node/" + album_node_id(album)));
      uris.add("AlbumComments", link("/api/v2/album/" + album.key + "!comments"));
      json.add("Uris", uris.text());
      return json.text();
    };
    json_reply(response, 200,
               page(static_cast<int>(account.albums.size()), album_item, record, "Album"));
    return;
  }
  // Node paths are tried before album and image paths.
  if (node_api(record, response, link)) return;
  for (const Album& album : account.albums) {
    if (path == "/api/v2/album/" + album.key + "!images") {
      // Only the page's own items: a large album's checksums cost time.
      const ReplyFilter filter(record);
      const int held = static_cast<int>(album.images.size());
      const auto image_item = [&](int index) {
        // Generated images follow the held ones; e.g. with 3 held, index 3 is generated image 0.
        if (index >= held) return image_json(album, generated_image(album, index - held), filter);
        return image_json(album, album.images[static_cast<std::size_t>(index)], filter);
      };
      json_reply(response, 200,
                 page(held + album.generated_images, image_item, record, "AlbumImage"));
      return;
    }
    for (const Image& image : album.images) {
      if (path != "/api/v2/image/" + image.key + "-" + std::to_string(image.serial) +
                      "!largestvideo") {
        continue;
      }
      // An image with no video bytes answers its largest-video path with 404.
      if (image.largest_video.empty()) {
        refuse(response, 404, "Not Found");
        return;
      }
      JsonObject video;
      video.add("Url", json_string(base() + "/files/" + album.key + "/video-" + image.key + ".mp4"));
      video.add("Size", std::to_string(image.largest_video.size()));
      video.add("MD5", json_string(md5_hex(image.largest_video)));
      video.add("Ext", json_string("mp4"));
      json_reply(response, 200, "{\"Response\":{\"LargestVideo\":" + video.text() + "}}");
      return;
    }
  }
  refuse(response, 404, "Not Found");
}

void FakeServiceV2::Impl::serve_file(const httplib::Request& request, const std::string& target,
                                     const Request& record, httplib::Response& response) {
  for (const Album& album : account.albums) {
    // "/files/<album>/<album>g<n>/IMG_<n>.jpg"
    const std::string generated = "/files/" + album.key + "/" + album.key + "g";
    // A generated file is recognised from its path: the number after the album's "g" prefix, in
    // range, with the exact file name after it.
    if (album.generated_images > 0 && record.path.rfind(generated, 0) == 0) {
      const std::string rest = record.path.substr(generated.size());
      const std::size_t slash = rest.find('/');
      int n = -1;
      try {
        // stoi reads leading digits only, so "5x" gives 5; the exact path comparison below rejects
        // such paths.
        n = std::stoi(rest.substr(0, slash));
      } catch (const std::exception&) {
      }
      if (n >= 0 && n < album.generated_images) {
        const Image image = generated_image(album, n);
        if (record.path == generated + std::to_string(n) + "/" + image.file_name) {
          response.set_content(image.data, "application/octet-stream");
          return;
        }
      }
    }
    for (const Image& image : album.images) {
      const std::string prefix = "/files/" + album.key + "/";
      const bool original =
          image.archived && record.path == prefix + image.key + "/" + archived_name(image);
      const bool video = !image.largest_video.empty() &&
                         record.path == prefix + "video-" + image.key + ".mp4";
      if (!original && !video) continue;
      // Such a file answers any request with an Authorization header with 403.
      if (image.refuses_signed && !record.authorization.empty()) {
        refuse(response, 403, "Signed requests are not accepted for this file");
        return;
      }
      // The signature is checked when the file demands signing or the request carries one; a
      // failed check returns at once.
      if (image.signed_only || !record.authorization.empty()) {
        if (!check_signature(request, target, response, image.signed_only)) return;
      }
      response.set_content(original ? image.data : image.largest_video,
                           "application/octet-stream");
      return;
    }
  }
  // Nothing matched in any album: a plain-text 404.
  response.status = 404;
  response.set_content("Not Found", "text/plain");
}

}  // namespace pixhoard::fake_v2
