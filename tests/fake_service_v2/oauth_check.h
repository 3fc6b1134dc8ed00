#pragma once
// The fake's own check of an OAuth 1.0a HMAC-SHA1 signature, written apart from
// the program's signer (and over OpenSSL rather than Qt) so that a fault in one
// cannot hide in the other.

#include <map>
#include <string>

namespace pixhoard::fake_v2 {

// The Authorization header's parameters, decoded; empty when it is not "OAuth ...".
std::map<std::string, std::string> oauth_header_params(const std::string& header);

// The signature the request should carry: base string over method, the URL as
// received (scheme "https", `host` from the Host header, the raw target) and
// every oauth_ parameter but the signature; key consumer_secret&token_secret.
std::string expected_signature(const std::string& method, const std::string& host,
                               const std::string& target,
                               const std::map<std::string, std::string>& oauth,
                               const std::string& consumer_secret, const std::string& token_secret);

}  // namespace pixhoard::fake_v2
