#pragma once
// An image as its owner knows it on the service ("Travel/Paris/IMG_0001.JPG"),
// the name the runner gives every report, a failure's above all.

#include <string>

#include "service/image_source.h"

namespace pixhoard {

// "Folder/Sub/Album/file": the album's folders and name, then the file name;
// empty parts left out. "" when the album has no name (the old API).
std::string owner_path(const AlbumRef& album, const std::string& file_name);

}  // namespace pixhoard
