#pragma once
// Requests to the service: the five methods' parameter lists, the request URL,
// and send_request.

#include <string>
#include <vector>

namespace pixhoard {

class HttpClient;

// Entries "name=value", the first always "method=..."; built afresh per request.
using ParamList = std::vector<std::string>;

// "name=" followed by the value percent-encoded (RFC 3986 unreserved characters
// stay as they are), so "&", "=", "#", "+", "%" and spaces reach the service intact.
std::string param(const std::string& name, const std::string& value);

ParamList login_params(const std::string& email, const std::string& password,
                       const std::string& api_key);
ParamList albums_params(const std::string& api_key, const std::string& session_id);
ParamList images_params(const std::string& album_id, const std::string& api_key,
                        const std::string& session_id);
ParamList image_urls_params(const std::string& image_id, const std::string& api_key,
                            const std::string& session_id);
ParamList logout_params(const std::string& session_id, const std::string& api_key);

// The endpoint prefix followed by the entries joined with "&".
std::string compose_request_url(const std::string& base_url, const ParamList& params);

// GET the composed URL with fetch_text and return the reply text; errors of the
// client pass through unchanged.
std::string send_request(HttpClient& httpc, const std::string& base_url, const ParamList& params);

}  // namespace pixhoard
