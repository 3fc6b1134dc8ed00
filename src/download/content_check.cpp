#include "download/content_check.h"

#include <fcntl.h>
#include <magic.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pixhoard {
namespace {

// A libmagic handle serves one thread at a time: one per thread, for the
// thread's life.
class MagicCookie {
 public:
  MagicCookie() : cookie_(::magic_open(MAGIC_MIME_TYPE | MAGIC_ERROR)) {
    if (cookie_ != nullptr && ::magic_load(cookie_, nullptr) != 0) {
      ::magic_close(cookie_);
      cookie_ = nullptr;
    }
  }
  ~MagicCookie() {
    if (cookie_ != nullptr) ::magic_close(cookie_);
  }
  MagicCookie(const MagicCookie&) = delete;
  MagicCookie& operator=(const MagicCookie&) = delete;
  magic_t get() const { return cookie_; }

 private:
  magic_t cookie_;
};

// Enough for every signature a photo, a video or a page is told by.
constexpr std::size_t kHeadBytes = 64 * 1024;

std::string head_of(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Cannot read file \"" + path + "\": " + std::strerror(errno));
  std::string bytes(kHeadBytes, '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(have);
  return bytes;
}

bool starts_with(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

bool is_page(const std::string& type) {
  return type == "text/html" || type == "application/json" || type == "text/xml" ||
         type == "application/xml" || type == "application/xhtml+xml";
}

}  // namespace

std::string content_type_of(const std::string& bytes) {
  if (bytes.empty()) return {};
  thread_local const MagicCookie cookie;
  if (cookie.get() == nullptr) return {};
  const char* type = ::magic_buffer(cookie.get(), bytes.data(), bytes.size());
  return type == nullptr ? std::string() : std::string(type);
}

std::string content_problem(const std::string& path, const std::string& file_name,
                            MediaKind kind) {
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
  if (kind == MediaKind::Video && problem.find("still image") != std::string::npos) {
    throw StillForVideo(problem);
  }
  throw std::runtime_error(problem);
}

}  // namespace pixhoard
