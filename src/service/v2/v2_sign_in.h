#pragma once
// Signing in out of band, in three steps and without any window: a request
// token, the page where the user approves the program (opened by the caller in
// a browser), and the access token for the six-digit code the page shows.

#include <optional>
#include <string>

#include "service/v2/oauth1_signer.h"
#include "service/v2/v2_request.h"

namespace pixhoard::v2 {

// An access token and its secret: both are secrets.
struct AccessToken {
  std::string token;
  std::string secret;
};

class V2SignIn {
 public:
  // `oauth_base` is "https://host[:port]/services/oauth/1.0a"; the key and
  // secret are the application's.
  V2SignIn(V2Request& request, std::string oauth_base, std::string consumer_key,
           std::string consumer_secret);

  // Asks for a request token and returns the page the user approves the
  // program on (full access to private albums, read only). A request token
  // lives a few minutes and works once: each sign-in starts here again.
  std::string start();
  // Trades the code the page showed for the access token. Spaces around and
  // inside the code are ignored; anything but six digits is refused before
  // any request.
  AccessToken finish(const std::string& code);

 private:
  V2Request& request_;
  std::string oauth_base_;
  OAuthCredentials application_;
  std::string request_token_;
  std::string request_secret_;
};

// The six digits of a code as typed, spaces around and inside it dropped;
// nothing when it is not six digits.
std::optional<std::string> sign_in_code(const std::string& typed);

// A token endpoint's form-encoded reply: oauth_token and oauth_token_secret.
// ServiceRefusal when either is missing.
AccessToken read_token_reply(const std::string& body);

}  // namespace pixhoard::v2
