#pragma once
// Reading the five replies as the program uses them.

#include <string>
#include <string_view>
#include <vector>

#include "service/album_info.h"

namespace pixhoard {

// A success exactly when rsp's "stat" is "ok" (case-sensitive); a text that is
// not XML, has no rsp or no stat is a failure.
bool reply_is_ok(std::string_view reply);

// Any failure reply: the service's own code and message from err's "code" and
// "msg", each empty when the reply names none.
struct ReplyError {
  std::string code;
  std::string message;
};
ReplyError read_error(std::string_view reply);

// smugmug.login.withPassword: Login/SessionID, or "" when missing.
std::string read_session_id(std::string_view reply);
// smugmug.albums.get: Albums/Album in document order.
std::vector<AlbumInfo> read_albums(std::string_view reply);
// smugmug.images.get: Images/Image ids in document order ("" for a missing id).
std::vector<std::string> read_image_ids(std::string_view reply);
// smugmug.images.getURLs: ImageURLs/Image/OriginalURL, or "".
std::string read_original_url(std::string_view reply);

}  // namespace pixhoard
