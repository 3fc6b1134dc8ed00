#pragma once
// The Basic proxy credentials header (RFC 7617), sent without waiting to be asked.

#include <string>

namespace pixhoard {

std::string base64_encode(const std::string& bytes);

// "Proxy-Authorization: Basic " + base64(user ":" password); empty ones included.
std::string proxy_authorization_header(const std::string& user, const std::string& password);

}  // namespace pixhoard
