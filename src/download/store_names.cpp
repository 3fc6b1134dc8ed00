#include "download/store_names.h"

namespace pixhoard {
namespace {

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// At most `bytes` bytes of `text`, never ending inside a UTF-8 character.
std::string utf8_prefix(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && is_continuation(text[end])) --end;
  return text.substr(0, end);
}

// A file's extension, dot included: short and not the whole name, or "".
std::string extension_of(const std::string& name) {
  constexpr std::size_t kLongestExtension = 16;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.size() - dot > kLongestExtension) return {};
  return name.substr(dot);
}

std::string without_controls(std::string name) {
  for (char& c : name) {
    if (is_control(c)) c = '_';
  }
  return name;
}

std::string without_trailing_dots(std::string name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  return name;
}

}  // namespace

std::string file_name_from_url(const std::string& url) {
  const std::size_t slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

bool usable_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != "..";
}

std::string confined_name(const std::string& name) {
  if (name.empty()) return "_";
  // "_." and "_.." are ordinary names, never the folder itself or its parent.
  if (name == "." || name == "..") return "_" + name;
  std::string confined = name;
  for (char& c : confined) {
    // A NUL would cut the path short when it reaches the system, perhaps to "..".
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  return confined;
}

std::string safe_component(const std::string& name, const std::string& key, ComponentKind kind) {
  std::string safe = without_trailing_dots(confined_name(without_controls(name)));
  if (safe.empty()) safe = "_";
  if (safe.size() <= kMaxComponentBytes) return safe;

  // The key comes from the service too: it gets the same rules and a bound.
  constexpr std::size_t kLongestKey = 64;
  const std::string tag = " (" + utf8_prefix(confined_name(without_controls(key)), kLongestKey) + ")";
  const std::string extension = kind == ComponentKind::File ? extension_of(safe) : std::string();
  const std::string stem = safe.substr(0, safe.size() - extension.size());
  const std::size_t room = kMaxComponentBytes - tag.size() - extension.size();
  // A cut may end on a space or a dot; a stem cut to nothing still names the file.
  std::string shortened = without_trailing_dots(utf8_prefix(stem, room));
  if (shortened.empty()) shortened = "_";
  return shortened + tag + extension;
}

}  // namespace pixhoard
