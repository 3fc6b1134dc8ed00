#include "download/store_names.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <string_view>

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

// Characters no Windows file system (nor an SMB share) takes in a name.
bool is_refused_elsewhere(char c) {
  static constexpr char kRefused[] = "<>:\"|?*";
  return is_control(c) || (c != '\0' && std::string_view(kRefused).find(c) != std::string_view::npos);
}

std::string without_refused(std::string name) {
  for (char& c : name) {
    if (is_refused_elsewhere(c)) c = '_';
  }
  return name;
}

bool equals_ignoring_case(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != upper[i]) return false;
  }
  return true;
}

// "CON", "con.jpg", "Aux.txt.jpg", "LPT1 .jpg": Windows takes the part before
// the first dot, trailing spaces left out, for a device.
bool is_device_name(const std::string& name) {
  std::string_view stem(name.data(), std::min(name.find('.'), name.size()));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (equals_ignoring_case(stem, device)) return true;
  }
  if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') return false;
  return equals_ignoring_case(stem.substr(0, 3), "COM") || equals_ignoring_case(stem.substr(0, 3), "LPT");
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
  std::string safe = without_trailing_dots(confined_name(without_refused(name)));
  if (safe.empty()) safe = "_";
  if (is_device_name(safe)) safe = "_" + safe;
  if (safe.size() <= kMaxComponentBytes) return safe;

  // The key comes from the service too: it gets the same rules and a bound.
  constexpr std::size_t kLongestKey = 64;
  const std::string tag = " (" + utf8_prefix(confined_name(without_refused(key)), kLongestKey) + ")";
  const std::string extension = kind == ComponentKind::File ? extension_of(safe) : std::string();
  const std::string stem = safe.substr(0, safe.size() - extension.size());
  const std::size_t room = kMaxComponentBytes - tag.size() - extension.size();
  // A cut may end on a space or a dot; a stem cut to nothing still names the file.
  std::string shortened = without_trailing_dots(utf8_prefix(stem, room));
  if (shortened.empty()) shortened = "_";
  return shortened + tag + extension;
}

bool is_safe_component(const std::string& name) {
  if (name.empty() || name.size() > kMaxComponentBytes || name == "." || name == "..") return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || is_refused_elsewhere(c)) return false;
  }
  return !is_device_name(name);
}

std::string folded_name(const std::string& name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toStdString();
}

}  // namespace pixhoard
