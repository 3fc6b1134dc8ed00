/*
 * Reads the parts of the service's XML replies that the program needs. Each function parses the
 * reply text afresh with parse_reply against the root "rsp" and then walks child elements by name.
 * An absent attribute or element text becomes an empty string rather than an error, so callers
 * decide what an empty session ID, album id or URL means.
 */
#include "service/rest/replies.h"

#include "service/rest/xml_reply.h"

namespace pixhoard {
namespace {

constexpr std::string_view kRoot = "rsp";

// Turns an absent text into "", so the readers below never handle optionals themselves.
std::string text_or_empty(const XMLNode& node) { return node_text(node).value_or(std::string()); }

}  // namespace

bool reply_is_ok(std::string_view reply) {
  return attribute_value(parse_reply(reply, kRoot), "stat") == "ok";
}

ReplyError read_error(std::string_view reply) {
  const XMLNode err = child_named(parse_reply(reply, kRoot), "err");
  return {attribute_value(err, "code").value_or(std::string()),
          attribute_value(err, "msg").value_or(std::string())};
}

std::string read_session_id(std::string_view reply) {
  const XMLNode login = child_named(parse_reply(reply, kRoot), "Login");
  return text_or_empty(child_named(login, "SessionID"));
}

std::vector<AlbumInfo> read_albums(std::string_view reply) {
  const XMLNode albums = child_named(parse_reply(reply, kRoot), "Albums");
  // The count is taken first and each Album is then fetched by its index, which keeps the albums
  // in document order.
  const int count = count_children_named(albums, "Album");
  std::vector<AlbumInfo> result;
  result.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const XMLNode album = nth_child_named(albums, "Album", i);
    // Fields in AlbumInfo order: the id attribute, the album's Title text, then the Title inside
    // its Category.
    result.push_back({attribute_value(album, "id").value_or(std::string()),
                      text_or_empty(child_named(album, "Title")),
                      text_or_empty(child_named(child_named(album, "Category"), "Title"))});
  }
  return result;
}

std::vector<std::string> read_image_ids(std::string_view reply) {
  const XMLNode images = child_named(parse_reply(reply, kRoot), "Images");
  const int count = count_children_named(images, "Image");
  std::vector<std::string> ids;
  ids.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ids.push_back(
        attribute_value(nth_child_named(images, "Image", i), "id").value_or(std::string()));
  }
  return ids;
}

std::string read_original_url(std::string_view reply) {
  const XMLNode urls = child_named(parse_reply(reply, kRoot), "ImageURLs");
  return text_or_empty(child_named(child_named(urls, "Image"), "OriginalURL"));
}

}  // namespace pixhoard
