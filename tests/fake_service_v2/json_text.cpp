/*
 * Renders text as a JSON string literal for the fake's replies, copying every other byte as it is,
 * so UTF-8 passes through unchanged.
 */
#include "fake_service_v2/json_text.h"

#include <cstdio>

namespace pixhoard::fake_v2 {

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace pixhoard::fake_v2
