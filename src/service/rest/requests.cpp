/*
 * Builds the parameter lists for the five service methods, each a "method=..." entry followed by
 * name=value entries whose values go through percent_encode. A list is then joined onto the
 * endpoint prefix and fetched with the client's fetch_text. Nothing here reads the reply's status;
 * that is left to the caller.
 */
#include "service/rest/requests.h"

#include "net/http_client.h"
#include "net/percent_encoding.h"

namespace pixhoard {

// Only the value is encoded; the names used below are fixed ASCII words and go in as written.
std::string param(const std::string& name, const std::string& value) {
  return name + "=" + percent_encode(value);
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
    // '&' goes only between entries, so {"method=m", "A=1"} on the prefix "P?" composes
    // "P?method=m&A=1"; the prefix is copied unchanged.
    if (i > 0) url += '&';
    url += params[i];
  }
  return url;
}

std::string send_request(HttpClient& httpc, const std::string& base_url, const ParamList& params) {
  return httpc.fetch_text(compose_request_url(base_url, params));
}

}  // namespace pixhoard
