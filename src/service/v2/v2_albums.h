#pragma once
// The signed-in user's albums, every page of them, in the shape the album list
// shows: the folder path within the account stands where the category stood.

#include <string>
#include <vector>

#include "service/account.h"
#include "service/album_info.h"
#include "service/incomplete_list.h"
#include "service/v2/page_reader.h"
#include "service/v2/v2_api.h"

namespace pixhoard::v2 {

// Every album of the signed-in user (the user's own !albums list), each key
// once, sorted by its album_entry() text. id: AlbumKey, title: Name, category:
// the folder path as UrlPath gives it; name and folders: the album's name and
// the folders above it from the node tree (one listing per folder that holds
// anything). The album list's pages and the folders' listings are read
// `reading.pages_at_once` at a time. Throws ServiceRefusal or HttpError.
// `nickname`, when given, gets the account's NickName from the same reply.
//
// A list that loops or falls short (the album list, a folder's listing) is
// named in `incomplete`; the albums returned are then those read whole, less
// any whose folders the tree could not tell. Without `incomplete`, such a
// list throws ListIncomplete. `progress`, when set, hears after each page of
// the album list how many albums it has read and the list's Pages.Total when
// the page gives one.
std::vector<AlbumInfo> list_albums(V2Api& api, std::string* nickname = nullptr,
                                   std::vector<IncompleteList>* incomplete = nullptr,
                                   const PageReading& reading = {},
                                   const AlbumListProgress& progress = {});

// The signed-in account's NickName (!authuser); ServiceRefusal when the reply
// names none.
std::string auth_user_nickname(V2Api& api);

// The folder part of an album's UrlPath: "/Travel/2019/Paris" -> "Travel/2019",
// "/Paris" -> "".
std::string folder_of(const std::string& url_path);

}  // namespace pixhoard::v2
