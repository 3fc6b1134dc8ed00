#pragma once
// Where a job puts an album's files below the output folder, and the name each
// file gets there: the one rule the store and the archive index both follow.

#include <string>

#include "service/image_source.h"

namespace pixhoard {

// The album's folder relative to the output folder, "/" between components.
std::string album_folder(const AlbumRef& album);

// The name a file of the service is stored under, one path component; the
// key tells apart names the rule would make equal.
std::string stored_file_name(const std::string& service_name, const std::string& image_key);

}  // namespace pixhoard
