// The fake's sign-in: request token, the approval page with its code, access
// token; and the check of every request's signature.
#include <openssl/rand.h>

#include <cstdio>

#include "fake_service_v2/authorize_page.h"
#include "fake_service_v2/fake_impl.h"
#include "fake_service_v2/oauth_check.h"

namespace pixhoard::fake_v2 {
namespace {

// A request token must be exchanged within five minutes of being issued.
constexpr std::int64_t kRequestTokenLife = 5 * 60;
// Timestamps may differ from now by up to ten minutes either way.
constexpr std::int64_t kClockSkew = 10 * 60;

std::string six_digits() {
  unsigned char raw[4];
  RAND_bytes(raw, sizeof raw);
  // Three bytes give 0 to 16777215, and modulo 1000000 brings that to six digits; raw[3] is not
  // used. For example, bytes 0, 1, 0 give 256, printed as "000256".
  const unsigned value = (raw[0] << 16 | raw[1] << 8 | raw[2]) % 1000000;
  char text[8];
  std::snprintf(text, sizeof text, "%06u", value);
  return text;
}

}  // namespace

std::optional<std::string> FakeServiceV2::Impl::check_signature(const httplib::Request& request,
                                                                const std::string& target,
                                                                httplib::Response& response,
                                                                bool token_required) {
  // Only the Authorization header's oauth parameters are read.
  const auto oauth = oauth_header_params(request.get_header_value("Authorization"));
  const auto field = [&](const char* name) {
    const auto it = oauth.find(name);
    return it == oauth.end() ? std::string() : it->second;
  };
  const auto fail = [&](const std::string& problem) -> std::optional<std::string> {
    ++refused;
    refuse(response, 401, "oauth_problem=" + problem);
    return std::nullopt;
  };
  // The checks run in a fixed order, and the first one that fails decides the reported problem.
  if (oauth.empty()) return fail("parameter_absent");
  for (const char* required : {"oauth_consumer_key", "oauth_nonce", "oauth_timestamp",
                               "oauth_signature_method", "oauth_signature", "oauth_version"}) {
    if (field(required).empty()) return fail("parameter_absent");
  }
  if (field("oauth_version") != "1.0") return fail("version_rejected");
  if (field("oauth_signature_method") != "HMAC-SHA1") return fail("signature_method_rejected");
  if (field("oauth_consumer_key") != consumer_key) return fail("consumer_key_unknown");
  const std::string token = field("oauth_token");
  std::string token_secret;
  // The token is looked up when one is given or when one is required. A required but missing token
  // is looked up as "", which no issued token (24 characters) is, so it is rejected.
  if (!token.empty() || token_required) {
    const auto it = tokens.find(token);
    if (it == tokens.end()) return fail("token_rejected");
    token_secret = it->second.secret;
  }
  std::int64_t timestamp = 0;
  try {
    timestamp = std::stoll(field("oauth_timestamp"));
  } catch (const std::exception&) {
    return fail("timestamp_refused");
  }
  // For example, with now at 10000, timestamps from 9400 to 10600 pass.
  if (timestamp < now_seconds() - kClockSkew || timestamp > now_seconds() + kClockSkew) {
    return fail("timestamp_refused");
  }
  const std::string expected =
      expected_signature(request.method, request.get_header_value("Host"), target, oauth,
                         consumer_secret, token_secret);
  if (field("oauth_signature") != expected) return fail("signature_invalid");
  // A timestamp/nonce pair is recorded only after the signature matches, so a badly signed request
  // does not use up its nonce. Reusing the pair on a signed request fails.
  if (!used_nonces.insert(field("oauth_timestamp") + "/" + field("oauth_nonce")).second) {
    return fail("nonce_used");
  }
  // Returns "" when no token was given and none was required.
  return token;
}

void FakeServiceV2::Impl::sign_in_step(const std::string& step, const httplib::Request& request,
                                       const std::string& target, const Request& record,
                                       httplib::Response& response) {
  // The authorize page is not signature-checked. It needs a known request token in the query, and
  // each visit replaces that token's verifier with a new code.
  if (step == "authorize") {
    const auto it = tokens.find(record.param("oauth_token"));
    if (it == tokens.end() || it->second.access) {
      response.status = 400;
      response.set_content(stale_authorize_page(), "text/html; charset=utf-8");
      return;
    }
    it->second.verifier = six_digits();
    response.set_content(
        authorize_page(record.param("Access"), record.param("Permissions"), it->second.verifier),
        "text/html; charset=utf-8");
    return;
  }
  const bool access_step = step == "getAccessToken";
  if (!access_step && step != "getRequestToken") {
    refuse(response, 404, "Not found");
    return;
  }
  // The access step requires the request token it exchanges. The request-token step may be signed
  // without any token.
  const auto token = check_signature(request, target, response, access_step);
  if (!token) return;
  const auto oauth = oauth_header_params(request.get_header_value("Authorization"));
  const auto field = [&](const char* name) {
    const auto it = oauth.find(name);
    return it == oauth.end() ? std::string() : it->second;
  };
  if (!access_step) {
    // Only an out-of-band callback is accepted.
    if (field("oauth_callback") != "oob") {
      refuse(response, 401, "oauth_problem=parameter_absent&oauth_parameters_absent=oauth_callback");
      return;
    }
  } else {
    IssuedToken& request_token = tokens.at(*token);
    // The exchange is refused if the token is already an access token, if the authorize page never
    // gave it a code, if the code differs, or if it has expired. For example, a token issued at
    // 1000 is accepted through 1300.
    if (request_token.access || request_token.verifier.empty() ||
        field("oauth_verifier") != request_token.verifier ||
        request_token.issued + kRequestTokenLife < now_seconds()) {
      ++refused;
      refuse(response, 401, "oauth_problem=verifier_invalid");
      return;
    }
    // The token is erased only on success, so a wrong verifier leaves it usable for another try.
    tokens.erase(*token);  // a request token works once
  }
  const std::string issued = random_text(24);
  const std::string secret = random_text(40);
  // Stores the new token as an access token on the access step and as a request token otherwise.
  tokens[issued] = IssuedToken{secret, access_step, now_seconds(), {}};
  // Only the request-token reply adds oauth_callback_confirmed=true.
  response.set_content("oauth_token=" + issued + "&oauth_token_secret=" + secret +
                           (access_step ? "" : "&oauth_callback_confirmed=true"),
                       "application/x-www-form-urlencoded");
}

}  // namespace pixhoard::fake_v2
