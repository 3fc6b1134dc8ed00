#pragma once
// When a photo was taken, from its own EXIF: DateTimeOriginal, with
// OffsetTimeOriginal when the camera wrote one; a time without a zone is the
// camera's wall clock, read in this computer's time zone.

#include <cstdint>
#include <optional>
#include <string>

#include "service/image_source.h"

namespace pixhoard {

// Seconds since the epoch; nullopt when the file has no such time or cannot
// be read as an image.
std::optional<std::int64_t> camera_time(const std::string& path);

// "2019:05:03 14:22:10" with "+02:00" (or "" for none) -> seconds since the
// epoch; nullopt for anything else, a time of all zeros included.
std::optional<std::int64_t> exif_time(const std::string& date_time, const std::string& offset);

// The time a stored file is dated by: a photo's own EXIF time, else what the
// service said (for a video, or a file without one).
std::optional<std::int64_t> stored_file_time(const std::string& path, const RemoteFile& remote);

}  // namespace pixhoard
