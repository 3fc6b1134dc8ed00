/*
 * Parses an XMP packet back into ImageMetadata with exiv2. read_xmp_packet takes the shared
 * toolkit lock, decodes the packet and hands the data to metadata_in, which picks out title,
 * caption, keywords, GPS text and Pixhoard's own image key and web URI by exact key. GPS values
 * are held as text until the loop ends, because altitude needs its reference. Coordinates parse
 * only in the exact form the writer gives, so any other form reads as absent. A decode failure or
 * an exiv2 error gives nullopt.
 */
#include "metadata/xmp_reader.h"

#include <exiv2/error.hpp>
#include <exiv2/value.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <charconv>
#include <mutex>
#include <string_view>

#include "metadata/xmp_sidecar.h"
#include "metadata/xmp_toolkit.h"

namespace pixhoard {
namespace {

// The digits at the front of `text`, at most `most` of them, taken off it.
std::optional<long long> take_digits(std::string_view& text, std::size_t most) {
  std::size_t length = 0;
  // Stops at the first non-digit or after `most` digits, so from_chars sees only digits; the
  // callers here ask for 12 at most, which fits long long.
  while (length < text.size() && length < most && text[length] >= '0' && text[length] <= '9') {
    ++length;
  }
  if (length == 0) return std::nullopt;
  long long value = 0;
  std::from_chars(text.data(), text.data() + length, value);
  text.remove_prefix(length);
  return value;
}

bool take(std::string_view& text, char expected) {
  if (text.empty() || text.front() != expected) return false;
  text.remove_prefix(1);
  return true;
}

// "33,51.408000S" -> -33.8568, as xmp_coordinate() writes it: exact to its
// millionths of a minute, so that writing it again gives the same text.
std::optional<double> coordinate(std::string_view text, char positive, char negative) {
  // "33,51.408000S" gives whole 33 and minutes 51, then 408000 millionths, leaving "S"; the total
  // is 2031408000, and dividing by 60000000 gives 33.8568, negated for S.
  const std::optional<long long> whole = take_digits(text, 3);
  if (!whole || !take(text, ',')) return std::nullopt;
  const std::optional<long long> minutes = take_digits(text, 2);
  if (!minutes || !take(text, '.')) return std::nullopt;
  const std::size_t before = text.size();
  const std::optional<long long> millionths = take_digits(text, 6);
  // Exactly six fractional digits must be followed by exactly one letter, so "51.4S" or a trailing
  // space gives nullopt.
  if (!millionths || before - text.size() != 6 || text.size() != 1) return std::nullopt;
  if (text.front() != positive && text.front() != negative) return std::nullopt;
  const long long total = (*whole * 60 + *minutes) * 1000000 + *millionths;
  const double degrees = static_cast<double>(total) / (60.0 * 1000000);
  return text.front() == negative ? -degrees : degrees;
}

// "1250/100" with reference "1" -> -12.5 metres.
std::optional<double> altitude(std::string_view text, const std::string& reference) {
  const std::optional<long long> centimetres = take_digits(text, 12);
  // Only a whole count over exactly "/100" parses; "125/10" gives nothing.
  if (!centimetres || text != "/100") return std::nullopt;
  const double metres = static_cast<double>(*centimetres) / 100;
  // An EXIF GPSAltitudeRef of "1" means below sea level, so the value turns negative.
  return reference == "1" ? -metres : metres;
}

std::string default_text(const Exiv2::Xmpdatum& datum) {
  // A title or caption of another value type, or one without an x-default entry, reads as empty.
  const auto* value = dynamic_cast<const Exiv2::LangAltValue*>(&datum.value());
  if (!value) return {};
  const auto found = value->value_.find("x-default");
  return found == value->value_.end() ? std::string() : found->second;
}

std::string plain_text(const Exiv2::Xmpdatum& datum) {
  const auto* value = dynamic_cast<const Exiv2::XmpTextValue*>(&datum.value());
  return value ? value->value_ : std::string();
}

std::vector<std::string> bag(const Exiv2::Xmpdatum& datum) {
  std::vector<std::string> entries;
  const auto* value = dynamic_cast<const Exiv2::XmpArrayValue*>(&datum.value());
  // Only a bag counts; a subject stored as Seq or Alt gives no keywords.
  if (!value || value->typeId() != Exiv2::xmpBag) return entries;
  for (long i = 0; i < value->count(); ++i) entries.push_back(value->toString(i));
  return entries;
}

ImageMetadata metadata_in(const Exiv2::XmpData& xmp) {
  ImageMetadata metadata;
  std::string latitude, longitude, altitude_text, altitude_reference;
  // Pixhoard's own fields are matched as "Xmp." plus the prefix, then ".ImageKey" or ".WebUri".
  const std::string own = std::string("Xmp.") + kPixhoardXmpPrefix;
  for (const Exiv2::Xmpdatum& datum : xmp) {
    const std::string key = datum.key();
    if (key == "Xmp.dc.title") {
      metadata.title = default_text(datum);
    } else if (key == "Xmp.dc.description") {
      metadata.caption = default_text(datum);
    } else if (key == "Xmp.dc.subject") {
      metadata.keywords = bag(datum);
    } else if (key == "Xmp.exif.GPSLatitude") {
      latitude = plain_text(datum);
    } else if (key == "Xmp.exif.GPSLongitude") {
      longitude = plain_text(datum);
    } else if (key == "Xmp.exif.GPSAltitude") {
      altitude_text = plain_text(datum);
    } else if (key == "Xmp.exif.GPSAltitudeRef") {
      altitude_reference = plain_text(datum);
    } else if (key == own + ".ImageKey") {
      metadata.image_key = plain_text(datum);
    } else if (key == own + ".WebUri") {
      metadata.web_uri = plain_text(datum);
    }
  }
  // A tag that was absent leaves the text empty, which fails the first digit check and gives
  // nullopt.
  metadata.latitude = coordinate(latitude, 'N', 'S');
  metadata.longitude = coordinate(longitude, 'E', 'W');
  metadata.altitude = altitude(altitude_text, altitude_reference);
  return metadata;
}

}  // namespace

std::optional<ImageMetadata> read_xmp_packet(const std::string& packet) {
  // An empty packet returns before the toolkit is started or the lock is taken.
  if (packet.empty()) return std::nullopt;
  start_xmp_toolkit();
  // camera_time takes this same mutex, so decoding here never overlaps another use of the toolkit.
  const std::lock_guard lock(xmp_packet_mutex());
  try {
    Exiv2::XmpData xmp;
    // A nonzero result from decode means the packet did not parse.
    if (Exiv2::XmpParser::decode(xmp, packet) != 0) return std::nullopt;
    return metadata_in(xmp);
  } catch (const Exiv2::AnyError&) {
    return std::nullopt;
  }
}

}  // namespace pixhoard
