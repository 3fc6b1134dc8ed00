#pragma once
// An album as both protocols list it, and the album list's entry for it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/image_source.h"

namespace pixhoard {

struct AlbumInfo {
  std::string id;
  std::string title;
  std::string category;
  // The current API: the album's name and the folders above it as the owner
  // names them, outermost first. Empty on the old API.
  std::string name{};
  std::vector<std::string> folders{};
  // The current API only: when the album and its images last changed, and how
  // many it holds, as the album list gives them.
  std::string last_updated{};
  std::string images_last_updated{};
  std::optional<std::int64_t> image_count{};
};

// The folders, outermost first, "/"-joined: "Travel/2019".
std::string joined_folders(const std::vector<std::string>& folders);
// "(" + category + ") " + title + " -" + id; on the current API the folders
// as the owner names them, "/"-joined, stand in the parentheses, as the
// folders on disk are named, rather than the web address's slugs.
std::string album_entry(const AlbumInfo& album);
// The album as a download job takes it: its ID, entry and what it says of its changes.
AlbumRef album_ref(const AlbumInfo& album);
// The text after the entry's last "-" (the whole text when it has none).
std::string album_id_from_entry(const std::string& entry);

}  // namespace pixhoard
