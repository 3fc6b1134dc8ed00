/*
 * Holds a downloaded file's first bytes to the media kind the service claims for it. head_of reads
 * at most 64 KiB, content_type_of names their MIME type, and content_problem compares it with the
 * kind; check_content turns a problem into an exception. Web page types are refused whatever kind
 * is claimed.
 */
#include "download/content_check.h"

#include <cstdio>
#include <cstring>

#include "download/file_ops.h"

namespace pixhoard {
namespace {

// Enough for every signature a photo, a video or a page is told by.
constexpr std::size_t kHeadBytes = 64 * 1024;

std::string head_of(const std::string& path) {
  std::FILE* file = nullptr;
  const int error = file_ops::open_for_reading(path, &file);
  if (error != 0) {
    throw std::runtime_error("Cannot read file \"" + path + "\": " + std::strerror(error));
  }
  std::string bytes(kHeadBytes, '\0');
  // A short read trims the buffer, so no padding zeros reach the type reader; an empty file yields
  // "", which content_type_of reports as unknown and content_problem lets pass.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  return bytes;
}

// rfind from position 0 matches only a prefix.
bool starts_with(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

bool is_page(const std::string& type) {
  return type == "text/html" || type == "application/json" || type == "text/xml" ||
         type == "application/xml" || type == "application/xhtml+xml";
}

}  // namespace

std::string content_problem(const std::string& path, const std::string& file_name,
                            MediaKind kind) {
  // With nothing claimed, the file is never opened.
  if (kind == MediaKind::Unknown) return {};
  const std::string type = content_type_of(head_of(path));
  if (is_page(type)) return "the service sent a web page instead of " + file_name;
  if (kind == MediaKind::Photo && starts_with(type, "video/")) {
    return "the service sent a video (" + type + ") where it lists the photo " + file_name;
  }
  if (kind == MediaKind::Video && starts_with(type, "image/")) {
    return "the service sent a still image (" + type + ") where it lists the video " + file_name;
  }
  return {};
}

void check_content(const std::string& path, const std::string& file_name, MediaKind kind) {
  const std::string problem = content_problem(path, file_name, kind);
  if (problem.empty()) return;
  // Told apart by the message text, so the wording above must keep "still image".
  if (kind == MediaKind::Video && problem.find("still image") != std::string::npos) {
    throw StillForVideo(problem);
  }
  throw std::runtime_error(problem);
}

}  // namespace pixhoard
