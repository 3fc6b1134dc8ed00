/*
 * Builds JSON text by hand. json_string quotes and escapes a byte string, using utf8_length to
 * tell valid UTF-8 sequences from stray bytes. JsonObject appends name/value pairs to a buffer
 * that opens with "{" and is closed by text(). Every add overload renders its value as JSON and
 * goes through raw, which places the commas.
 */
#include "cli/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pixhoard::cli {
namespace {

// The length of the valid UTF-8 sequence at `i`, or 0.
std::size_t utf8_length(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  std::uint32_t min = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  // The lead byte fixes the length, the smallest code point that length may carry and the lead's
  // payload bits; e.g. C3 A9 gives length 2 and code (0x03 << 6) | 0x29 = 0xE9.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, code = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, code = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, code = lead & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, so continuation bytes are never read
  // past the end.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  // Overlong forms, surrogates and values past Unicode are not UTF-8.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::size_t length = utf8_length(text, i);
    // Only one byte is consumed per invalid position, so each bad byte becomes its own U+FFFD.
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(text, i, length);
      i += length;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
    ++i;
  }
  return out + "\"";
}

JsonObject& JsonObject::raw(const char* name, const std::string& json) {
  // body_ holds only "{" until the first field, so a comma goes before every field but the first.
  if (body_.size() > 1) body_ += ",";
  body_ += json_string(name) + ":" + json;
  return *this;
}

JsonObject& JsonObject::add(const char* name, const std::string& value) {
  return raw(name, json_string(value));
}

// Without this overload a string literal would take the bool overload, because pointer to bool is
// a standard conversion and wins over the user-defined one to std::string.
JsonObject& JsonObject::add(const char* name, const char* value) {
  return raw(name, json_string(value));
}

JsonObject& JsonObject::add(const char* name, std::int64_t value) {
  return raw(name, std::to_string(value));
}

JsonObject& JsonObject::add(const char* name, std::size_t value) {
  return raw(name, std::to_string(value));
}

JsonObject& JsonObject::add(const char* name, double value) {
  // NaN and infinities have no JSON form, so they are written as null; finite values get three
  // decimals, e.g. 12.5 as 12.500.
  if (!std::isfinite(value)) return raw(name, "null");
  // to_chars ignores the locale, which QCoreApplication takes from the user.
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  return raw(name, std::string(buffer, end.ptr));
}

JsonObject& JsonObject::add(const char* name, bool value) {
  return raw(name, value ? "true" : "false");
}

}  // namespace pixhoard::cli
