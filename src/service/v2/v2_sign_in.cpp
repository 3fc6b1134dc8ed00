/*
 * Runs an out-of-band OAuth 1.0a sign-in in two calls. start asks for a request token, signed with
 * the application's key and secret alone, keeps that token and its secret, and returns the address
 * of the approval page. finish checks the typed code, signs with the application credentials plus
 * the kept request token, and trades the code for an access token. read_token_reply parses both
 * form-encoded replies. finish needs a start before it, and it clears the kept token, so a second
 * finish throws until start runs again.
 */
#include "service/v2/v2_sign_in.h"

#include <QByteArray>
#include <QUrlQuery>

#include <cctype>
#include <stdexcept>

#include "service/service_refusal.h"

namespace pixhoard::v2 {

// The token and token secret fields stay empty here; only the copy made in finish carries the
// request token.
V2SignIn::V2SignIn(V2Request& request, std::string oauth_base, std::string consumer_key,
                   std::string consumer_secret)
    : request_(request),
      oauth_base_(std::move(oauth_base)),
      application_{std::move(consumer_key), std::move(consumer_secret), {}, {}} {}

std::string V2SignIn::start() {
  const OAuth1Signer signer(application_);
  // The "oob" callback asks the service to show a code on its page instead of redirecting
  // anywhere.
  const AccessToken request_token = read_token_reply(
      request_.get(oauth_base_ + "/getRequestToken", signer, {{"oauth_callback", "oob"}}, false));
  request_token_ = request_token.token;
  request_secret_ = request_token.secret;
  // The token is percent-encoded because it is placed in the query string.
  return oauth_base_ + "/authorize?oauth_token=" + percent_encode(request_token_) +
         "&Access=Full&Permissions=Read";
}

std::optional<std::string> sign_in_code(const std::string& typed) {
  std::string digits;
  for (const char c : typed) {
    // Whitespace is skipped anywhere, so " 123 456\n" gives "123456".
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    // Any other non-digit refuses the whole input, so "12-3456" gives nothing.
    if (c < '0' || c > '9') return std::nullopt;
    digits += c;
  }
  // Empty or all-space input leaves digits empty and is refused here too.
  if (digits.size() != 6) return std::nullopt;
  return digits;
}

AccessToken V2SignIn::finish(const std::string& code) {
  // The kept token is also empty after an earlier finish, because finish clears it.
  if (request_token_.empty()) throw std::logic_error("sign-in finished before it started");
  const std::optional<std::string> digits = sign_in_code(code);
  if (!digits) {
    // This is thrown before the token is cleared, so the user can type the code again without a
    // new start.
    throw ServiceRefusal("The code is six digits, as the service's page shows it.", {}, {});
  }
  // The copy leaves application_ without a token, so a later start still signs with the
  // application credentials alone.
  OAuthCredentials credentials = application_;
  credentials.token = request_token_;
  credentials.token_secret = request_secret_;
  // The request token works once, whatever the answer.
  request_token_.clear();
  request_secret_.clear();
  return read_token_reply(request_.get(oauth_base_ + "/getAccessToken",
                                       OAuth1Signer(credentials), {{"oauth_verifier", *digits}},
                                       false));
}

AccessToken read_token_reply(const std::string& body) {
  // QUrlQuery splits "a=b&c=d", and FullyDecoded turns percent escapes back into plain characters.
  const QUrlQuery form(QString::fromUtf8(QByteArray::fromStdString(body)));
  AccessToken token;
  token.token = form.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded).toStdString();
  token.secret =
      form.queryItemValue(QStringLiteral("oauth_token_secret"), QUrl::FullyDecoded).toStdString();
  // A missing key and an empty value are refused alike, as with an error body that holds neither
  // field.
  if (token.token.empty() || token.secret.empty()) {
    throw ServiceRefusal("The service's sign-in reply holds no token.", {}, {});
  }
  return token;
}

}  // namespace pixhoard::v2
