/*
 * Builds the text of an XMP sidecar from an ImageMetadata. xmp_packet starts the toolkit, takes
 * the shared packet lock, fills an Exiv2::XmpData through the add_ helpers and hands it to encode.
 * Every string first passes through xml_text, which drops broken UTF-8 and the characters XML 1.0
 * cannot carry; a property whose text ends up empty is not written at all. worth_a_sidecar applies
 * the same filter, so it agrees with what would actually be written. Every failure of the toolkit
 * comes out as std::runtime_error.
 */
#include "metadata/xmp_sidecar.h"

#include <exiv2/error.hpp>
#include <exiv2/value.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "metadata/xmp_toolkit.h"

namespace pixhoard {
namespace {

// Decodes one UTF-8 sequence at `i`; false for a broken one.
bool next_code_point(const std::string& text, std::size_t& i, char32_t& code) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  if (lead < 0x80) {
    code = lead;
    length = 1;
  } else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) {
    code = lead & 0x1F;
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    code = lead & 0x0F;
    length = 3;
  } else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) {
    code = lead & 0x07;
    length = 4;
  } else {
    return false;
  }
  // A sequence cut off by the end of the text counts as broken, so the loop below never reads past
  // the string.
  if (i + length > text.size()) return false;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return false;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // This refuses overlong forms, since each length has a smallest code point. For example, E0 80
  // 80 decodes to 0, which is below 0x800 for length 3. Surrogates and values above 0x10FFFF are
  // refused as well; the leads C0 and C1 were already refused above.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return false;
  }
  i += length;
  return true;
}

// What XML 1.0 can carry: tabs and line breaks, no other control character,
// no broken UTF-8. A lone carriage return would come back as a line feed.
std::string xml_text(const std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    char32_t code = 0;
    if (!next_code_point(text, i, code)) {
      // Only one byte is skipped, so a valid sequence that follows a broken one is still kept.
      ++i;
      continue;
    }
    if (code == '\r') {
      // For CR LF, only the LF is kept; the next pass appends it.
      if (i < text.size() && text[i] == '\n') continue;
      kept += '\n';
      continue;
    }
    // This also leaves out DEL, the C1 range 0x7F to 0x9F and U+FFFE and U+FFFF. The kept
    // characters are copied as their original bytes, not re-encoded.
    const bool allowed = code == '\t' || code == '\n' || (code >= 0x20 && code < 0x7F) ||
                         (code >= 0xA0 && code != 0xFFFE && code != 0xFFFF);
    if (allowed) kept.append(text, start, i - start);
  }
  return kept;
}

void add_text(Exiv2::XmpData& xmp, const char* key, const std::string& text) {
  const std::string kept = xml_text(text);
  if (kept.empty()) return;
  // Set directly: reading the text would take a leading "type=" as an instruction.
  Exiv2::XmpTextValue value;
  value.value_ = kept;
  xmp.add(Exiv2::XmpKey(key), &value);
}

void add_lang_alt(Exiv2::XmpData& xmp, const char* key, const std::string& text) {
  const std::string kept = xml_text(text);
  if (kept.empty()) return;
  Exiv2::LangAltValue value;
  // Only the default-language entry is written, which is the form read_xmp_packet reads back.
  value.value_["x-default"] = kept;
  xmp.add(Exiv2::XmpKey(key), &value);
}

void add_bag(Exiv2::XmpData& xmp, const char* key, const std::vector<std::string>& entries) {
  Exiv2::XmpArrayValue value(Exiv2::xmpBag);
  for (const std::string& entry : entries) {
    const std::string kept = xml_text(entry);
    // Each read adds one item to the bag, and entries that are empty after filtering are skipped.
    if (!kept.empty()) value.read(kept);
  }
  // A keyword list that is empty after filtering writes no property at all.
  if (value.count() > 0) xmp.add(Exiv2::XmpKey(key), &value);
}

void add_place(Exiv2::XmpData& xmp, const ImageMetadata& metadata) {
  // A latitude without a longitude is no place.
  if (metadata.latitude && metadata.longitude) {
    add_text(xmp, "Xmp.exif.GPSLatitude", xmp_coordinate(*metadata.latitude, 'N', 'S'));
    add_text(xmp, "Xmp.exif.GPSLongitude", xmp_coordinate(*metadata.longitude, 'E', 'W'));
  }
  if (metadata.altitude && std::isfinite(*metadata.altitude)) {
    // The altitude goes out as a positive rational, with the sign carried in GPSAltitudeRef. For
    // example, -12.34 m gives "1234/100" with ref "1". A NaN or infinite altitude writes neither
    // property.
    const long long centimetres = std::llround(std::fabs(*metadata.altitude) * 100);
    add_text(xmp, "Xmp.exif.GPSAltitude", std::to_string(centimetres) + "/100");
    // 0: above sea level, 1: below.
    add_text(xmp, "Xmp.exif.GPSAltitudeRef", *metadata.altitude < 0 ? "1" : "0");
  }
}

std::string encode(const Exiv2::XmpData& xmp) {
  std::string packet;
  const int status = Exiv2::XmpParser::encode(
      packet, xmp, Exiv2::XmpParser::omitPacketWrapper | Exiv2::XmpParser::useCompactFormat);
  if (status != 0) {
    throw std::runtime_error("The XMP toolkit cannot write the sidecar (status " +
                             std::to_string(status) + ").");
  }
  // With the packet wrapper left out, the declaration prepended here is the document's only
  // header.
  if (packet.empty() || packet.back() != '\n') packet += '\n';
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + packet;
}

}  // namespace

bool worth_a_sidecar(const ImageMetadata& metadata) {
  // This uses the same filter as the writers, so a keyword made only of control characters does
  // not count.
  const auto has_text = [](const std::string& text) { return !xml_text(text).empty(); };
  for (const std::string& keyword : metadata.keywords) {
    if (has_text(keyword)) return true;
  }
  return has_text(metadata.title) || has_text(metadata.caption) ||
         (metadata.latitude && metadata.longitude) || metadata.altitude.has_value();
}

std::string xmp_coordinate(double degrees, char positive, char negative) {
  // Millionths of a minute, about 2 mm: more than any camera's fix.
  constexpr long long kPerDegree = 60LL * 1000000;
  // The whole value is rounded at once, so a carry reaches the degrees instead of printing 60
  // minutes. For example, -33.8568 gives total 2031408000, whole 33 and rest 51408000, which
  // prints "33,51.408000S".
  const long long total = std::llround(std::fabs(degrees) * kPerDegree);
  const long long whole = total / kPerDegree;
  const long long rest = total % kPerDegree;
  char text[64];
  std::snprintf(text, sizeof text, "%lld,%lld.%06lld%c", whole, rest / 1000000, rest % 1000000,
                degrees < 0 ? negative : positive);
  return text;
}

std::string xmp_packet(const ImageMetadata& metadata) {
  // The toolkit is started before the lock is taken, and the lock then covers both building and
  // encoding.
  start_xmp_toolkit();
  const std::lock_guard lock(xmp_packet_mutex());
  try {
    Exiv2::XmpData xmp;
    add_lang_alt(xmp, "Xmp.dc.title", metadata.title);
    add_lang_alt(xmp, "Xmp.dc.description", metadata.caption);
    add_bag(xmp, "Xmp.dc.subject", metadata.keywords);
    add_place(xmp, metadata);
    // These keys use the prefix that start_xmp_toolkit registers.
    add_text(xmp, "Xmp.pixhoard.ImageKey", metadata.image_key);
    add_text(xmp, "Xmp.pixhoard.WebUri", metadata.web_uri);
    return encode(xmp);
  } catch (const Exiv2::AnyError& error) {
    throw std::runtime_error(std::string("The XMP toolkit cannot write the sidecar: ") +
                             error.what());
  }
}

}  // namespace pixhoard
