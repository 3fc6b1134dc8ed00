#pragma once
// Small files whose first bytes say what they are, as a photo, a video or a
// still would: enough for libmagic and exiv2, and `tag` makes each distinct.

#include <cstdint>
#include <string>

namespace pixhoard::fake_v2 {

// A JPEG's start of image and a comment, then its end.
inline std::string jpeg_bytes(const std::string& tag) {
  std::string bytes = "\xFF\xD8\xFF\xE0";
  const std::string app0 = std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14);
  bytes += static_cast<char>(0);
  bytes += static_cast<char>(app0.size() + 2);
  bytes += app0;
  bytes += "\xFF\xFE";
  bytes += static_cast<char>((tag.size() + 2) >> 8);
  bytes += static_cast<char>((tag.size() + 2) & 0xFF);
  bytes += tag;
  bytes += "\xFF\xD9";
  return bytes;
}

// An ISO media file: "qt  " for a QuickTime movie, "mp42" for MP4.
inline std::string movie_bytes(const char* brand, const std::string& tag) {
  std::string bytes("\0\0\0\x14" "ftyp", 8);
  bytes += std::string(brand, 4);
  bytes += std::string("\0\0\0\0", 4);
  bytes += std::string(brand, 4);
  bytes += std::string("\0\0\0\x08" "free", 8);
  const std::uint32_t size = static_cast<std::uint32_t>(tag.size() + 8);
  bytes += static_cast<char>(size >> 24);
  bytes += static_cast<char>((size >> 16) & 0xFF);
  bytes += static_cast<char>((size >> 8) & 0xFF);
  bytes += static_cast<char>(size & 0xFF);
  bytes += "mdat";
  bytes += tag;
  return bytes;
}
inline std::string mov_bytes(const std::string& tag) { return movie_bytes("qt  ", tag); }
inline std::string mp4_bytes(const std::string& tag) { return movie_bytes("mp42", tag); }

// A JPEG whose EXIF holds DateTimeOriginal ("2019:05:03 14:22:10") and,
// unless empty, OffsetTimeOriginal ("+02:00").
inline std::string exif_jpeg(const std::string& date_time, const std::string& offset,
                             const std::string& tag = "photo") {
  const auto u16 = [](std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
  };
  const auto u32 = [&u16](std::string& out, std::uint32_t value) {
    u16(out, value & 0xFFFF);
    u16(out, value >> 16);
  };
  const unsigned entries = offset.empty() ? 1 : 2;
  const std::uint32_t exif_ifd = 8 + 2 + 12 + 4;
  const std::uint32_t data = exif_ifd + 2 + 12 * entries + 4;
  std::string tiff = "II";
  u16(tiff, 42);
  u32(tiff, 8);
  u16(tiff, 1);  // IFD0: the Exif IFD's place
  u16(tiff, 0x8769);
  u16(tiff, 4);
  u32(tiff, 1);
  u32(tiff, exif_ifd);
  u32(tiff, 0);
  u16(tiff, static_cast<unsigned>(entries));
  const std::string time = date_time + std::string(1, '\0');
  const std::string zone = offset + std::string(1, '\0');
  u16(tiff, 0x9003);  // DateTimeOriginal, ASCII
  u16(tiff, 2);
  u32(tiff, static_cast<std::uint32_t>(time.size()));
  u32(tiff, data);
  if (!offset.empty()) {
    u16(tiff, 0x9011);  // OffsetTimeOriginal, ASCII
    u16(tiff, 2);
    u32(tiff, static_cast<std::uint32_t>(zone.size()));
    u32(tiff, data + static_cast<std::uint32_t>(time.size()));
  }
  u32(tiff, 0);
  tiff += time;
  if (!offset.empty()) tiff += zone;
  const std::string app1 = std::string("Exif\0\0", 6) + tiff;
  std::string bytes = "\xFF\xD8\xFF\xE1";
  bytes += static_cast<char>((app1.size() + 2) >> 8);
  bytes += static_cast<char>((app1.size() + 2) & 0xFF);
  bytes += app1;
  bytes += "\xFF\xFE";
  bytes += static_cast<char>((tag.size() + 2) >> 8);
  bytes += static_cast<char>((tag.size() + 2) & 0xFF);
  bytes += tag;
  bytes += "\xFF\xD9";
  return bytes;
}

}  // namespace pixhoard::fake_v2
