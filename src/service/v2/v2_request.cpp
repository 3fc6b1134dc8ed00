/*
 * Sends one signed GET through a handed-in Fetch and turns its failures into something a user can
 * read. V2Request::get loops over tries: it signs each one afresh, follows same-origin HTTPS
 * redirects up to kMaxRedirects, waits out a 429 through a RatePace, and passes any other error to
 * rethrow_in_words. That function makes a JSON error body with a Message into a ServiceRefusal,
 * and a 401 there gets sign_in_problem_text's advice. response_of then unwraps the Response object
 * of a success body.
 */
#include "service/v2/v2_request.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <charconv>

#include "net/http_client.h"
#include "service/service_refusal.h"

namespace pixhoard::v2 {
namespace {

std::string lower_text(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// Any content type mentioning json, e.g. "application/problem+json; charset=utf-8".
bool is_json(const std::string& content_type) {
  std::string lower;
  for (const char c : content_type) {
    lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return lower.find("json") != std::string::npos;
}

std::chrono::seconds retry_after(const std::string& value, const RetryPolicy& policy) {
  long long seconds = -1;
  const char* first = value.data();
  const char* last = first + value.size();
  // "120" gives 120 seconds; "", " 5", "12abc", "+5" or a negative number fall back to the default
  // wait.
  const auto [end, error] = std::from_chars(first, last, seconds);
  // An HTTP date or nonsense: the usual wait.
  if (error != std::errc() || end != last || seconds < 0) return policy.default_wait;
  return std::chrono::seconds(seconds);
}

// An error reply with a JSON body in the service's form becomes a refusal in
// words; anything else (an HTML page, a proxy's error) stays an HttpError.
[[noreturn]] void rethrow_in_words(const HttpError& error) {
  // Status 0 means no reply arrived, so there is no body to read.
  if (error.status_code() != 0 && is_json(error.header("content-type"))) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(error.body()));
    const QJsonObject object = document.object();
    const std::string message = object.value(QStringLiteral("Message")).toString().toStdString();
    // A JSON body without a Message is rethrown unchanged.
    if (!message.empty()) {
      const std::string code = std::to_string(error.status_code());
      // A 401 gets advice on signing in rather than the raw message.
      if (error.status_code() == 401) {
        throw ServiceRefusal(sign_in_problem_text(message), code, message);
      }
      throw ServiceRefusal("The service refused the request (" + code + "): " + message, code,
                           message);
    }
  }
  throw error;
}

}  // namespace

std::string oauth_problem(const std::string& message) {
  const std::string key = "oauth_problem=";
  const std::size_t at = message.find(key);
  if (at == std::string::npos) return {};
  const std::size_t end = message.find('&', at);
  // "x oauth_problem=token_rejected&a=b" gives "token_rejected"; without "&" the rest of the
  // message is taken.
  return message.substr(at + key.size(), end == std::string::npos ? end : end - at - key.size());
}

std::string sign_in_problem_text(const std::string& message) {
  const std::string problem = oauth_problem(message);
  if (problem == "signature_invalid") {
    return "The service did not accept the request's signature. Check PIXHOARD_API_SECRET.";
  }
  if (problem == "consumer_key_unknown" || problem == "consumer_key_rejected" ||
      problem == "consumer_key_refused") {
    return "The service does not accept the API key. Check PIXHOARD_API_KEY.";
  }
  if (problem == "token_rejected" || problem == "token_revoked" || problem == "token_expired" ||
      problem == "token_used") {
    return "The service no longer accepts this sign-in (" + problem + "). Please sign in again.";
  }
  if (problem == "verifier_invalid") {
    return "The service did not accept the code. Please sign in again and type the six-digit "
           "code the service shows.";
  }
  if (problem == "timestamp_refused") {
    return "The service refused the request's time stamp. Check this computer's clock.";
  }
  if (problem == "nonce_used") {
    return "The service had seen this signed request before (nonce_used). Please try again.";
  }
  std::string lower;
  for (const char c : message) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // Checked only when no known oauth_problem matched, in any letter case.
  if (lower.find("terms") != std::string::npos) {
    return "The service refused the API key: its terms have not been accepted for this key (" +
           message + ").";
  }
  // Falls back to the problem name when there is one, else to the whole message.
  return "The service refused the sign-in: " + (problem.empty() ? message : problem) + ".";
}

std::optional<std::chrono::seconds> rate_limit_wait(const HttpError& error, int attempt,
                                                    const RetryPolicy& policy) {
  // Only a 429 is retried, and only while `attempt` is below the policy's bound.
  if (error.status_code() != 429 || attempt >= policy.rate_limit_retries) return std::nullopt;
  return retry_after(error.header("retry-after"), policy);
}

std::string rate_limit_text(std::chrono::seconds wait) {
  return "The service asks to slow down: waiting " + wait_text(wait) + " before trying again.";
}

std::string user_agent_header() { return "User-Agent: Pixhoard/" PIXHOARD_VERSION; }

std::string redirect_target(const std::string& from, const std::string& location) {
  const auto origin = [](const std::string& url) -> std::string {
    const std::string scheme = "https://";
    if (url.size() <= scheme.size() || lower_text(url.substr(0, scheme.size())) != scheme) return {};
    std::string authority = url.substr(scheme.size(), url.find_first_of("/?#", scheme.size()) -
                                                          scheme.size());
    if (authority.empty() || authority.find('@') != std::string::npos) return {};
    authority = lower_text(authority);
    // "host" and "host:443" are one place.
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    // The bracket check keeps an IPv6 literal's inner colons from passing for a port: "h" and
    // "[::1]" both become ":443" forms, while "h:8443" stays apart from "h".
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) {
      authority += ":443";
    }
    return authority;
  };
  const std::string here = origin(from);
  std::string target;
  if (location.rfind('/', 0) == 0 && location.rfind("//", 0) != 0) {
    target = from.substr(0, from.find_first_of("/?#", std::string("https://").size())) + location;
  } else {
    target = location;
  }
  // A relative "b", a protocol-relative "//x" or an unusable origin on either side all fail this
  // test and throw.
  if (here.empty() || origin(target) != here) {
    throw HttpError("The service redirected the request to " +
                    (location.empty() ? std::string("nowhere") : location) +
                    ", which is not the API's own host over HTTPS; not followed.");
  }
  return target;
}

V2Request::V2Request(Fetch fetch, RetryPolicy policy)
    : fetch_(std::move(fetch)), policy_(policy) {}

std::string V2Request::get(const std::string& url, const OAuth1Signer& signer,
                           const Params& extra, bool json) {
  // Without a shared pace, each call gets a fresh allowance of its own.
  RatePace own_pace(1, policy_.allowance);
  RatePace& pace = pace_ != nullptr ? *pace_ : own_pace;
  // on_status is wired only to the local pace; a shared pace reports through its own callback.
  if (pace_ == nullptr) own_pace.on_status = on_status;
  std::string target = url;
  int redirects = 0;
  for (int attempt = 0;; ++attempt) {
    // Signed afresh for each try and each new address.
    std::vector<std::string> headers{signer.authorization(target, extra), user_agent_header()};
    if (json) headers.emplace_back("Accept: application/json");
    try {
      return fetch_(target, headers);
    } catch (const HttpError& error) {
      const int status = error.status_code();
      if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
        if (++redirects > kMaxRedirects) {
          throw HttpError("The service redirected the request more than " +
                          std::to_string(kMaxRedirects) + " times; last to " +
                          error.header("location") + ".");
        }
        target = redirect_target(target, error.header("location"));
        // After the increment this becomes 0, so the 429 bound counts from the latest redirect.
        attempt = -1;
        continue;
      }
      const std::optional<std::chrono::seconds> pause = rate_limit_wait(error, attempt, policy_);
      if (!pause) rethrow_in_words(error);
      // After the wait, the loop goes round and tries the same target again.
      pace.wait_refused(*pause, stop, while_waiting);
    }
  }
}

QJsonObject V2Request::response_of(const std::string& body) {
  QJsonParseError parse_error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromStdString(body), &parse_error);
  // A JSON body that is valid but not an object, such as an array, is refused too.
  if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
    throw HttpError("The service's reply is not JSON: " +
                    parse_error.errorString().toStdString() + ".");
  }
  const QJsonValue response = document.object().value(QStringLiteral("Response"));
  // {"Response":{...}} gives the inner object; a missing or non-object Response throws.
  if (!response.isObject()) throw HttpError("The service's reply has no Response object.");
  return response.toObject();
}

}  // namespace pixhoard::v2
