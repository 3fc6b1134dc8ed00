#include "service/v2/v2_request.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <charconv>

#include "net/http_client.h"
#include "service/service_refusal.h"

namespace pixhoard::v2 {
namespace {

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
  const auto [end, error] = std::from_chars(first, last, seconds);
  // An HTTP date or nonsense: the usual wait.
  if (error != std::errc() || end != last || seconds < 0) return policy.default_wait;
  return std::min(std::chrono::seconds(seconds), policy.longest_wait);
}

// An error reply with a JSON body in the service's form becomes a refusal in
// words; anything else (an HTML page, a proxy's error) stays an HttpError.
[[noreturn]] void rethrow_in_words(const HttpError& error) {
  if (error.status_code() != 0 && is_json(error.header("content-type"))) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(error.body()));
    const QJsonObject object = document.object();
    const std::string message = object.value(QStringLiteral("Message")).toString().toStdString();
    if (!message.empty()) {
      const std::string code = std::to_string(error.status_code());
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
  if (lower.find("terms") != std::string::npos) {
    return "The service refused the API key: its terms have not been accepted for this key (" +
           message + ").";
  }
  return "The service refused the sign-in: " + (problem.empty() ? message : problem) + ".";
}

std::optional<std::chrono::seconds> rate_limit_wait(const HttpError& error, int attempt,
                                                    const RetryPolicy& policy) {
  if (error.status_code() != 429 || attempt >= policy.rate_limit_retries) return std::nullopt;
  return retry_after(error.header("retry-after"), policy);
}

std::string rate_limit_text(std::chrono::seconds wait) {
  return "The service asks to slow down: waiting " + std::to_string(wait.count()) +
         (wait.count() == 1 ? " second" : " seconds") + " before trying again.";
}

V2Request::V2Request(Fetch fetch, RetryPolicy policy)
    : fetch_(std::move(fetch)), policy_(policy) {}

std::string V2Request::get(const std::string& url, const OAuth1Signer& signer,
                           const Params& extra, bool json) {
  for (int attempt = 0;; ++attempt) {
    std::vector<std::string> headers{signer.authorization(url, extra)};
    if (json) headers.emplace_back("Accept: application/json");
    try {
      return fetch_(url, headers);
    } catch (const HttpError& error) {
      const std::optional<std::chrono::seconds> pause = rate_limit_wait(error, attempt, policy_);
      if (!pause) rethrow_in_words(error);
      if (on_status) on_status(rate_limit_text(*pause));
      wait_unless_stopped(*pause, stop, while_waiting);
    }
  }
}

QJsonObject V2Request::response_of(const std::string& body) {
  QJsonParseError parse_error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromStdString(body), &parse_error);
  if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
    throw HttpError("The service's reply is not JSON: " +
                    parse_error.errorString().toStdString() + ".");
  }
  const QJsonValue response = document.object().value(QStringLiteral("Response"));
  if (!response.isObject()) throw HttpError("The service's reply has no Response object.");
  return response.toObject();
}

}  // namespace pixhoard::v2
