/*
 * Percent-decoding, percent-encoding and query parsing for the fake's requests and URLs.
 * parse_query splits on '&' and '=' and decodes each name and value with percent_decode;
 * percent_encode builds path segments for the URLs the fake hands out.
 */
#include "url_coding.h"

namespace pixhoard::fake {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string percent_decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after the '%'; a '%' too near the end, or followed by non-hex such as
    // "%G1", is copied as is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // E.g. "%2F" gives high 2, low 15, so byte 47, a slash.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string percent_encode(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // Upper-case hex; e.g. a space (32) gives "%20", and '/' is encoded too, so one call suits
      // one path segment.
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 0x0F]);
    }
  }
  return out;
}

std::multimap<std::string, std::string> parse_query(const std::string& query) {
  std::multimap<std::string, std::string> params;
  std::size_t start = 0;
  // `<=` lets the last piece after the final '&' be read; an empty query gives an empty map.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    // Empty pieces, as in "a=1&&b=2", are skipped; a name without '=' gets an empty value and
    // repeated names are all kept.
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      if (eq == std::string::npos) {
        params.emplace(percent_decode(pair), std::string());
      } else {
        params.emplace(percent_decode(pair.substr(0, eq)), percent_decode(pair.substr(eq + 1)));
      }
    }
    start = end + 1;
  }
  return params;
}

}  // namespace pixhoard::fake
