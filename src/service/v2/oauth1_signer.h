#pragma once
// Signs a request for the service's current API: OAuth 1.0a with HMAC-SHA1.
//
// The signature covers the exact URL that goes out. The base string is built
// here rather than by QOAuth1Signature, which signs the path in its decoded
// form ("a b" for "a%20b", and the same for any non-ASCII escape) and drops a
// repeated parameter name, so the service would refuse a file whose name holds
// a space. The key and the digest are Qt's (QMessageAuthenticationCode).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/percent_encoding.h"

namespace pixhoard::v2 {

// The application's key and secret, and the token in use (the request token
// during sign-in, the access token afterwards; empty before the first step).
struct OAuthCredentials {
  std::string consumer_key;
  std::string consumer_secret;
  std::string token;
  std::string token_secret;
};

using Params = std::vector<std::pair<std::string, std::string>>;

// METHOD&url&params for a request of `url`: scheme and host in lower case, the
// scheme's default port left out, the path exactly as sent, the query's and
// `oauth`'s parameters decoded, encoded again and sorted. Throws
// std::invalid_argument for a URL that is not absolute http(s).
std::string signature_base(std::string_view method, const std::string& url, const Params& oauth);

// base64 of HMAC-SHA1(base) keyed with consumer_secret&token_secret.
std::string hmac_sha1_signature(const std::string& base, const OAuthCredentials& credentials);

class OAuth1Signer {
 public:
  explicit OAuth1Signer(OAuthCredentials credentials) : credentials_(std::move(credentials)) {}

  // The "Authorization: OAuth ..." header for a GET of `url`, with a fresh
  // nonce and the current time. `extra` adds oauth_callback or oauth_verifier.
  std::string authorization(const std::string& url, const Params& extra = {}) const;
  // The same with a given nonce and timestamp, for checking against known answers.
  std::string authorization(const std::string& url, const Params& extra, const std::string& nonce,
                            std::int64_t timestamp) const;

  const OAuthCredentials& credentials() const { return credentials_; }

 private:
  OAuthCredentials credentials_;
};

}  // namespace pixhoard::v2
