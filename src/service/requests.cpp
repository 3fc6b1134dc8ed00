/*
 * Builds the parameter lists for the service's login, album list, image list, image URL and logout
 * methods, joins one onto an endpoint prefix and sends it through an HttpClient. Each value passes
 * through a local percent encoder that keeps only ASCII letters, digits and "-._~" and writes
 * every other byte as "%XX" in uppercase hex. compose_request_url puts no separator between the
 * prefix and the first entry, so the prefix must already end where the query starts, for example
 * with "?".
 */
#include "service/requests.h"

#include "service/http_client.h"

namespace pixhoard {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

std::string percent_encoded(const std::string& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Only a lower bound: every encoded byte adds three characters, so the string may still grow.
  out.reserve(value.size());
  for (const char ch : value) {
    // The unsigned cast keeps bytes of 0x80 and above positive, so the shifts below index kHex
    // with 8 to F rather than a sign-extended value.
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      // High nibble, then low: a space (0x20) becomes "%20", and each byte of a UTF-8 "é" (C3 A9)
      // is encoded on its own, giving "%C3%A9".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace

// Only the value is encoded; the name is inserted as it stands.
std::string param(const std::string& name, const std::string& value) {
  return name + "=" + percent_encoded(value);
}

ParamList login_params(const std::string& email, const std::string& password,
                       const std::string& api_key) {
  return {"method=smugmug.login.withPassword", param("EmailAddress", email),
          param("Password", password), param("APIKey", api_key)};
}

ParamList albums_params(const std::string& api_key, const std::string& session_id) {
  return {"method=smugmug.albums.get", param("APIKey", api_key), param("SessionID", session_id)};
}

ParamList images_params(const std::string& album_id, const std::string& api_key,
                        const std::string& session_id) {
  return {"method=smugmug.images.get", param("AlbumID", album_id), param("APIKey", api_key),
          param("SessionID", session_id)};
}

ParamList image_urls_params(const std::string& image_id, const std::string& api_key,
                            const std::string& session_id) {
  return {"method=smugmug.images.getURLs", param("ImageID", image_id), param("APIKey", api_key),
          param("SessionID", session_id)};
}

ParamList logout_params(const std::string& session_id, const std::string& api_key) {
  return {"method=smugmug.logout", param("SessionID", session_id), param("APIKey", api_key)};
}

std::string compose_request_url(const std::string& base_url, const ParamList& params) {
  std::string url = base_url;
  for (std::size_t i = 0; i < params.size(); ++i) {
    // '&' goes only between entries: {"a=1", "b=2"} on "P?" gives "P?a=1&b=2", and an empty list
    // returns the prefix alone.
    if (i > 0) url += '&';
    url += params[i];
  }
  return url;
}

std::string send_request(HttpClient& httpc, const std::string& base_url, const ParamList& params) {
  return httpc.fetch_text(compose_request_url(base_url, params));
}

}  // namespace pixhoard
