#pragma once
// An album as both protocols list it, and the album list's entry for it.

#include <string>

namespace pixhoard {

struct AlbumInfo {
  std::string id;
  std::string title;
  std::string category;
};

// "(" + category + ") " + title + " -" + id
std::string album_entry(const AlbumInfo& album);
// The text after the entry's last "-" (the whole text when it has none).
std::string album_id_from_entry(const std::string& entry);

}  // namespace pixhoard
