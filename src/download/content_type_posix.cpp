#include <magic.h>

#include "download/content_type.h"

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

}  // namespace

std::string content_type_of(const std::string& bytes) {
  if (bytes.empty()) return {};
  thread_local const MagicCookie cookie;
  if (cookie.get() == nullptr) return {};
  const char* type = ::magic_buffer(cookie.get(), bytes.data(), bytes.size());
  return type == nullptr ? std::string() : std::string(type);
}

}  // namespace pixhoard
