#include "metadata/camera_time.h"

// exiv2 0.27 hands out images in std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <cstdio>
#include <ctime>
#include <mutex>

#include "metadata/xmp_toolkit.h"

namespace pixhoard {
namespace {

std::string exif_value(const Exiv2::ExifData& data, const char* key) {
  const auto found = data.findKey(Exiv2::ExifKey(key));
  return found == data.end() ? std::string() : found->toString();
}

}  // namespace

std::optional<std::int64_t> exif_time(const std::string& date_time, const std::string& offset) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  if (std::sscanf(date_time.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%c", &year, &month, &day, &hour,
                  &minute, &second, &tail) != 6) {
    return std::nullopt;
  }
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  int sign = 0, offset_hours = 0, offset_minutes = 0;
  char sign_char = 0;
  if (std::sscanf(offset.c_str(), " %c%2d:%2d%c", &sign_char, &offset_hours, &offset_minutes,
                  &tail) == 3 &&
      (sign_char == '+' || sign_char == '-') && offset_hours <= 14 && offset_minutes < 60) {
    sign = sign_char == '+' ? 1 : -1;
    const std::int64_t utc = static_cast<std::int64_t>(::timegm(&parts));
    return utc - sign * (offset_hours * 3600 + offset_minutes * 60);
  }
  parts.tm_isdst = -1;  // the camera's clock followed the zone's summer time, if any
  const std::time_t local = std::mktime(&parts);
  if (local == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(local);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::optional<std::int64_t> camera_time(const std::string& path) {
  try {
    // A photo's own XMP is parsed here while other transfers write sidecars:
    // one toolkit, set up once with its lock, one packet at a time.
    start_xmp_toolkit();
    const std::lock_guard lock(xmp_packet_mutex());
    const auto image = Exiv2::ImageFactory::open(path);
    if (image.get() == nullptr) return std::nullopt;
    image->readMetadata();
    const Exiv2::ExifData& data = image->exifData();
    return exif_time(exif_value(data, "Exif.Photo.DateTimeOriginal"),
                     exif_value(data, "Exif.Photo.OffsetTimeOriginal"));
  } catch (const std::exception&) {
    // Not an image exiv2 reads, or a broken one: the service's time serves.
    return std::nullopt;
  }
}
#pragma GCC diagnostic pop

std::optional<std::int64_t> stored_file_time(const std::string& path, const RemoteFile& remote) {
  if (remote.kind == MediaKind::Photo) {
    if (const std::optional<std::int64_t> taken = camera_time(path)) return taken;
  }
  return remote.modified_time;
}

}  // namespace pixhoard
