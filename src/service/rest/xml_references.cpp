/*
 * Validates and decodes XML references. read_reference classifies the reference that starts at an
 * "&" as valid, invalid or cut off by the end of the text, and decode_references replaces each
 * reference with its character. Named references are matched against the five predefined XML
 * entities ignoring ASCII case; numeric ones are parsed in decimal or hex and written out as
 * UTF-8. Both functions use the same numeric_value and named_value, so every reference accepted by
 * read_reference is one that decode_references can replace.
 */
#include "service/rest/xml_references.h"

#include <array>

namespace pixhoard {
namespace {

// The failure value of numeric_value; no usable code point reaches 0x110000.
constexpr char32_t kBeyondUnicode = 0x110000;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int digit_value(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  const char l = ascii_lower(c);
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return -1;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

struct NamedEntity {
  std::string_view name;
  char value;
};
// Looked up ignoring case, so "&AMP;" and "&Lt;" give '&' and '<'.
constexpr std::array<NamedEntity, 5> kNamed{
    {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}}};

// The character of a named entity, or 0 when the name is none of the five.
char named_value(std::string_view name) {
  for (const auto& e : kNamed) {
    if (equals_ignoring_case(name, e.name)) return e.value;
  }
  // 0 can mean "none" because none of the five characters is NUL.
  return 0;
}

bool is_usable_code(char32_t code) {
  // Rejects NUL, values past U+10FFFF and the UTF-16 surrogate range D800 to DFFF, whose values
  // are not characters on their own.
  return code != 0 && code < kBeyondUnicode && !(code >= 0xD800 && code <= 0xDFFF);
}

// The code of a numeric reference body such as "#233" or "#xE9"; kBeyondUnicode
// when it is malformed or out of range.
char32_t numeric_value(std::string_view body) {
  std::size_t i = 1;  // past '#'
  const bool hex = i < body.size() && (body[i] == 'x' || body[i] == 'X');
  if (hex) ++i;
  // "&#;" and "&#x;" carry no digits and fail here.
  if (i == body.size()) return kBeyondUnicode;
  char32_t code = 0;
  for (; i < body.size(); ++i) {
    const int d = digit_value(body[i], hex);
    if (d < 0) return kBeyondUnicode;
    // For "#xE9": 0*16+14 = 14, then 14*16+9 = 233.
    code = code * (hex ? 16 : 10) + static_cast<char32_t>(d);
    // After the check the code is at most 0x10FFFF, so the next step reaches at most
    // 0x10FFFF*16+15 = 0x10FFFFF, well within 32 bits.
    if (code >= kBeyondUnicode) return kBeyondUnicode;  // also keeps it from overflowing
  }
  return is_usable_code(code) ? code : kBeyondUnicode;
}

void append_utf8(std::string& out, char32_t code) {
  // 233 (0xE9) is below 0x800 and takes two bytes: 0xC0|(233>>6) = 0xC3, then 0x80|(233&0x3F) =
  // 0xA9.
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

Reference read_reference(std::string_view text, std::size_t amp) {
  // A reference body holds only letters, digits and '#'; anything else before
  // the ';' makes it invalid, and the end of the text before it cuts it off.
  std::size_t i = amp + 1;
  while (i < text.size() && text[i] != ';') {
    const char c = text[i];
    // In "&a b;" the space is the offending character, and its index is returned as end.
    if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '#') return {Reference::Invalid, i};
    ++i;
  }
  // "&amp" at the very end is CutOff rather than Invalid, because more text could still complete
  // it.
  if (i == text.size()) return {Reference::CutOff, i};
  const std::string_view body = text.substr(amp + 1, i - amp - 1);
  // An empty body, as in "&;", is invalid.
  const bool valid = !body.empty() && (body[0] == '#' ? numeric_value(body) != kBeyondUnicode
                                                      : named_value(body) != 0);
  return {valid ? Reference::Valid : Reference::Invalid, i};
}

std::string decode_references(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const std::size_t amp = raw.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(pos));
      break;
    }
    out.append(raw.substr(pos, amp - pos));
    const std::size_t semi = raw.find(';', amp);
    if (semi == std::string_view::npos) {  // not expected: references are checked when parsed
      out.append(raw.substr(amp));
      break;
    }
    const std::string_view body = raw.substr(amp + 1, semi - amp - 1);
    if (!body.empty() && body[0] == '#') {
      const char32_t code = numeric_value(body);
      // A numeric reference out of range and an unknown name both add nothing; the reference
      // simply disappears.
      if (code != kBeyondUnicode) append_utf8(out, code);
    } else if (const char c = named_value(body)) {
      out += c;
    }
    // Resumes just past the ';', so "a&lt;b" yields "a<b".
    pos = semi + 1;
  }
  return out;
}

}  // namespace pixhoard
