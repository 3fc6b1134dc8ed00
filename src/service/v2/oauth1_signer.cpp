/*
 * Builds an OAuth 1.0 Authorization header signed with HMAC-SHA1. signature_base splits the URL
 * into a normalised base URI and its query, re-encodes each query pair, adds the oauth pairs, then
 * sorts and joins them into the base string. hmac_sha1_signature signs that string with the two
 * secrets, and authorization gathers the oauth pairs, signs them together with the URL's query and
 * renders the header. A fresh nonce and the current time are used unless the caller supplies both.
 */
#include "service/v2/oauth1_signer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace pixhoard::v2 {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Query parameters are form-encoded: "+" is a space.
std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// scheme://host[:port]/path of the base string, and the raw query.
std::pair<std::string, std::string> split_url(const std::string& url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) throw std::invalid_argument("not an absolute URL: " + url);
  const std::string scheme = lower(url.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https") {
    throw std::invalid_argument("not an http(s) URL: " + url);
  }
  std::string rest = url.substr(scheme_end + 3);
  if (const std::size_t hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
  std::string query;
  if (const std::size_t question = rest.find('?'); question != std::string::npos) {
    query = rest.substr(question + 1);
    rest.resize(question);
  }
  const std::size_t slash = rest.find('/');
  std::string authority = lower(rest.substr(0, slash));
  // A URL with no path at all gets "/".
  const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
    authority.erase(0, at + 1);
  }
  // Only the scheme's own default port is dropped; "host:8443" is kept as it is.
  const std::string default_port = scheme == "https" ? ":443" : ":80";
  if (authority.size() > default_port.size() &&
      authority.compare(authority.size() - default_port.size(), default_port.size(),
                        default_port) == 0) {
    authority.resize(authority.size() - default_port.size());
  }
  if (authority.empty()) throw std::invalid_argument("URL without a host: " + url);
  return {scheme + "://" + authority + path, query};
}

std::string random_nonce() {
  quint32 words[4];
  // 16 random bytes from the system generator, written as 32 hex characters.
  QRandomGenerator::system()->fillRange(words);
  return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString();
}

}  // namespace

std::string signature_base(std::string_view method, const std::string& url, const Params& oauth) {
  const auto [base_uri, query] = split_url(url);
  std::vector<std::pair<std::string, std::string>> encoded;
  std::size_t start = 0;
  // Empty items, such as the one between the "&&" in "a=1&&b", are skipped, and an item without
  // "=" gets an empty value. A trailing "&" moves start past the end, which ends the loop.
  while (start <= query.size() && !query.empty()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string_view item = std::string_view(query).substr(start, end - start);
    if (!item.empty()) {
      const std::size_t equals = item.find('=');
      const std::string_view name = item.substr(0, equals);
      const std::string_view value =
          equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
      // Decoding before encoding means "a+b" and "a%20b" in the URL sign the same.
      encoded.emplace_back(percent_encode(form_decode(name)), percent_encode(form_decode(value)));
    }
    start = end + 1;
  }
  for (const auto& [name, value] : oauth) {
    encoded.emplace_back(percent_encode(name), percent_encode(value));
  }
  // Pairs sort by encoded name and then by value, so repeated names are ordered by their values.
  std::sort(encoded.begin(), encoded.end());
  std::string params;
  for (const auto& [name, value] : encoded) {
    if (!params.empty()) params += '&';
    params += name + '=' + value;
  }
  // The joined parameter string is encoded once more as a whole, after the method and the base
  // URI.
  return std::string(method) + '&' + percent_encode(base_uri) + '&' + percent_encode(params);
}

std::string hmac_sha1_signature(const std::string& base, const OAuthCredentials& credentials) {
  const std::string key =
      percent_encode(credentials.consumer_secret) + '&' + percent_encode(credentials.token_secret);
  const QByteArray digest = QMessageAuthenticationCode::hash(
      QByteArray::fromStdString(base), QByteArray::fromStdString(key), QCryptographicHash::Sha1);
  // A SHA-1 digest is 20 bytes, which is 28 characters in Base64.
  return digest.toBase64().toStdString();
}

std::string OAuth1Signer::authorization(const std::string& url, const Params& extra) const {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return authorization(url, extra, random_nonce(),
                       std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::string OAuth1Signer::authorization(const std::string& url, const Params& extra,
                                        const std::string& nonce, std::int64_t timestamp) const {
  Params oauth = {
      {"oauth_consumer_key", credentials_.consumer_key},
      {"oauth_nonce", nonce},
      {"oauth_signature_method", "HMAC-SHA1"},
      {"oauth_timestamp", std::to_string(timestamp)},
      {"oauth_version", "1.0"},
  };
  // Without a token, oauth_token is left out of both the base string and the header.
  if (!credentials_.token.empty()) oauth.emplace_back("oauth_token", credentials_.token);
  // Extra pairs are both signed and sent in the header.
  oauth.insert(oauth.end(), extra.begin(), extra.end());
  const std::string signature =
      hmac_sha1_signature(signature_base("GET", url, oauth), credentials_);
  // Added only after signing, so the signature is not part of its own base.
  oauth.emplace_back("oauth_signature", signature);

  std::string header = "Authorization: OAuth ";
  for (std::size_t i = 0; i < oauth.size(); ++i) {
    if (i > 0) header += ", ";
    // Pairs appear in the order built here, not in sorted order.
    header += percent_encode(oauth[i].first) + "=\"" + percent_encode(oauth[i].second) + '"';
  }
  return header;
}

}  // namespace pixhoard::v2
