/*
 * Recomputes the OAuth 1.0a HMAC-SHA1 signature a received request should carry.
 * oauth_header_params splits an Authorization header into percent-decoded names and values.
 * expected_signature builds the base string from the method, an https URI made of the Host header
 * and the target's path, the query's pairs and every oauth parameter but oauth_signature, then
 * signs it with the encoded secrets. Decoding and then re-encoding every pair gives each value one
 * spelling, however the client encoded it.
 */
#include "oauth_check.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <set>
#include <utility>

namespace pixhoard::fake_v2 {
namespace {

// A '%' not followed by two hex digits is kept as it is; plus_is_space is set for query text,
// where '+' stands for a space, and not for header values.
std::string decode(const std::string& text, bool plus_is_space) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (text[i] == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// Keeps only letters, digits and -._~ and writes every other byte as %XX in upper-case hex; buffer
// holds those three characters and the terminator.
std::string encode(const std::string& text) {
  std::string out;
  char buffer[4];
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::map<std::string, std::string> oauth_header_params(const std::string& header) {
  std::map<std::string, std::string> params;
  // The scheme must be exactly "OAuth ", case included, or the result is empty.
  if (header.rfind("OAuth ", 0) != 0) return params;
  std::size_t at = 6;
  while (at < header.size()) {
    while (at < header.size() && (header[at] == ' ' || header[at] == ',')) ++at;
    const std::size_t equals = header.find('=', at);
    // Parsing stops at the first member not shaped name="value" and keeps the members before it; a
    // later duplicate name overwrites an earlier one, and a value cannot hold a quote.
    if (equals == std::string::npos || equals + 1 >= header.size() || header[equals + 1] != '"') {
      break;
    }
    const std::size_t close = header.find('"', equals + 2);
    if (close == std::string::npos) break;
    params[decode(header.substr(at, equals - at), false)] =
        decode(header.substr(equals + 2, close - equals - 2), false);
    at = close + 1;
  }
  return params;
}

std::string expected_signature(const std::string& method, const std::string& host,
                               const std::string& target,
                               const std::map<std::string, std::string>& oauth,
                               const std::string& consumer_secret, const std::string& token_secret) {
  const std::size_t question = target.find('?');
  std::string authority = lower(host);
  // The default https port is dropped and the host lowercased, so "API.Example.com:443" and
  // "api.example.com" give the same base URI.
  if (authority.size() > 4 && authority.substr(authority.size() - 4) == ":443") {
    authority.resize(authority.size() - 4);
  }
  const std::string uri = "https://" + authority + target.substr(0, question);

  std::multiset<std::pair<std::string, std::string>> pairs;
  if (question != std::string::npos) {
    const std::string query = target.substr(question + 1);
    std::size_t start = 0;
    while (start < query.size()) {
      std::size_t end = query.find('&', start);
      if (end == std::string::npos) end = query.size();
      const std::string item = query.substr(start, end - start);
      if (!item.empty()) {
        const std::size_t equals = item.find('=');
        const std::string name = item.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        // The query "b=2&a=x+y&&a=" gives "a=&a=x%20y&b=2": the empty item is skipped, a missing
        // value is empty, and the multiset sorts by encoded name, then value, keeping duplicates.
        pairs.emplace(encode(decode(name, true)), encode(decode(value, true)));
      }
      start = end + 1;
    }
  }
  for (const auto& [name, value] : oauth) {
    if (name != "oauth_signature") pairs.emplace(encode(name), encode(value));
  }
  std::string normalized;
  for (const auto& [name, value] : pairs) {
    normalized += (normalized.empty() ? "" : "&") + name + "=" + value;
  }
  const std::string base = method + "&" + encode(uri) + "&" + encode(normalized);
  // An empty token secret still leaves the trailing '&' in the key.
  const std::string key = encode(consumer_secret) + "&" + encode(token_secret);

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(base.data()), base.size(), digest, &digest_size);
  // A SHA-1 digest is 20 bytes, whose Base64 is 28 characters plus the terminator EVP_EncodeBlock
  // writes.
  unsigned char text[64];
  const int text_size = EVP_EncodeBlock(text, digest, static_cast<int>(digest_size));
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(text_size));
}

}  // namespace pixhoard::fake_v2
