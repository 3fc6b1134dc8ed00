// How a request's failures reach the user: the replies come from a scripted
// transport so that each status, header and body is exactly the case at hand.

#include "service/v2/v2_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>

#include "net/http_client.h"
#include "service/service_refusal.h"

namespace pixhoard::v2 {
namespace {

using namespace std::chrono_literals;

// Transport that hands out scripted replies in order. Each call records the headers sent and runs
// the next reply, which either returns a body or throws. The URL is not looked at.
struct Scripted {
  std::deque<std::function<std::string()>> replies;
  std::vector<std::vector<std::string>> sent_headers;
  // The fetch captures this, so the Scripted object must outlive every request made with it.
  Fetch fetch() {
    return [this](const std::string&, const std::vector<std::string>& headers) {
      sent_headers.push_back(headers);
      auto reply = replies.front();
      replies.pop_front();
      return reply();
    };
  }
};

// A reply that throws HttpError with the status line "HTTP/1.1 <status> Status" and the given
// body. The content-type is added after any headers passed in. OtherErrorPagesByStatus expects
// that exact line as what().
std::function<std::string()> error(int status, std::string content_type, std::string body,
                                   HttpError::Headers headers = {}) {
  headers.emplace_back("content-type", std::move(content_type));
  return [=]() -> std::string {
    throw HttpError("HTTP/1.1 " + std::to_string(status) + " Status", status, body, headers);
  };
}

// A 429 with a JSON body and the given retry-after value, used to drive the retry path.
std::function<std::string()> rate_limited(const std::string& retry_after) {
  return error(429, "application/json", R"({"Code":429,"Message":"Too Many Requests"})",
               {{"retry-after", retry_after}});
}

std::function<std::string()> ok(std::string body) {
  return [=] { return body; };
}

// A fixed key, secret and token. Each try must still produce a different Authorization header.
const OAuth1Signer kSigner({"key", "secret", "token", "token secret"});

TEST(V2Request, AsksForJsonWithAFreshSignatureEachTry) {
  Scripted script;
  // One 429 with a zero wait, then a success, so exactly one retry with no real delay.
  script.replies = {rate_limited("0"), ok(R"({"Response":{"A":1}})")};
  V2Request request(script.fetch());
  std::vector<std::string> statuses;
  request.on_status = [&](const std::string& text) { statuses.push_back(text); };
  // response_of takes the "Response" object from the body, here {"A":1}.
  EXPECT_EQ(V2Request::response_of(request.get("https://h.example/api/v2", kSigner, {}, true))
                .value(QStringLiteral("A"))
                .toInt(),
            1);
  ASSERT_EQ(script.sent_headers.size(), 2u);
  for (const auto& headers : script.sent_headers) {
    // Each try sends exactly two headers: the OAuth Authorization first, then Accept for JSON.
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].rfind("Authorization: OAuth ", 0), 0u);
    EXPECT_EQ(headers[1], "Accept: application/json");
  }
  // The two Authorization headers differ, so the retry was signed again and not resent as it was.
  EXPECT_NE(script.sent_headers[0][0], script.sent_headers[1][0]);
  // The zero wait is still shown once, as "waiting 0 seconds".
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_NE(statuses[0].find("waiting 0 seconds"), std::string::npos) << statuses[0];
}

TEST(V2Request, GivesUpAfterAFewRateLimits) {
  Scripted script;
  script.replies = {rate_limited("0"), rate_limited("0"), rate_limited("0")};
  // Two rate-limit retries allowed, a 60s longest wait, and a 0s usual wait. The first try plus
  // two retries use all three 429s, and the last one ends the request.
  V2Request request(script.fetch(), RetryPolicy{2, 60s, 0s});
  try {
    request.get("https://h.example/api/v2", kSigner, {}, true);
    FAIL() << "no error";
  } catch (const ServiceRefusal& refusal) {
    // The final 429 reaches the caller as a ServiceRefusal that carries the status as its code and
    // the service's message in what().
    EXPECT_EQ(refusal.code(), "429");
    EXPECT_NE(std::string(refusal.what()).find("Too Many Requests"), std::string::npos);
  }
  // All three scripted replies were used: none were skipped, and no call was made past them.
  EXPECT_TRUE(script.replies.empty());
}

TEST(V2Request, CapsTheWaitAndShowsIt) {
  // The usual wait is not zero here, so a header read as "no wait" (or as
  // the longest) cannot pass for one that fell back to the usual wait.
  const RetryPolicy policy{3, 60s, 5s};
  const HttpError::Headers no_header;
  const struct {
    const char* retry_after;  // nullptr: no Retry-After header at all
    std::chrono::seconds wait;
  } cases[] = {
      {"3600", 60s},
      {"60", 60s},
      {"59", 59s},
      {"0", 0s},
      {"", 5s},
      {"Wed, 21 Oct 2015 07:28:00 GMT", 5s},
      {"-5", 5s},
      {"1.5", 5s},
      {"12abc", 5s},
      {nullptr, 5s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.retry_after == nullptr ? "(none)" : c.retry_after);
    const HttpError::Headers headers =
        c.retry_after == nullptr ? no_header : HttpError::Headers{{"retry-after", c.retry_after}};
    const HttpError limited("HTTP/1.1 429 Too Many Requests", 429, "", headers);
    // The second argument is the index of the try that was limited. At 0, a retry is still left,
    // so a wait is returned.
    EXPECT_EQ(rate_limit_wait(limited, 0, policy), std::optional<std::chrono::seconds>(c.wait));
    // The last try's limit, or another status, is not waited for.
    EXPECT_EQ(rate_limit_wait(limited, policy.rate_limit_retries, policy), std::nullopt);
    const HttpError unavailable("HTTP/1.1 503 Service Unavailable", 503, "", headers);
    // Only 429 is waited on. A 503 with the same header is not.
    EXPECT_EQ(rate_limit_wait(unavailable, 0, policy), std::nullopt);
  }
  const struct {
    std::chrono::seconds wait;
    const char* shown;
  } texts[] = {{60s, "waiting 60 seconds "}, {1s, "waiting 1 second "}, {0s, "waiting 0 seconds "}};
  for (const auto& t : texts) {
    EXPECT_NE(rate_limit_text(t.wait).find(t.shown), std::string::npos) << rate_limit_text(t.wait);
  }
  // And a request shows the wait it makes.
  Scripted script;
  // A 3600s Retry-After under a 1s longest wait: the status must show the capped 1s, not the
  // header's value.
  script.replies = {rate_limited("3600"), ok(R"({"Response":{}})")};
  V2Request request(script.fetch(), RetryPolicy{3, 1s, 0s});
  std::string status;
  request.on_status = [&](const std::string& text) { status = text; };
  request.get("https://h.example/api/v2", kSigner, {}, true);
  EXPECT_EQ(status, rate_limit_text(1s));
}

TEST(V2Request, StopEndsARateLimitWait) {
  Scripted script;
  // A 60s Retry-After, long enough that finishing quickly proves the wait was cut short.
  script.replies = {rate_limited("60")};
  V2Request request(script.fetch());
  std::atomic<bool> stop{false};
  request.stop = &stop;
  // The stop comes once the wait is under way, never before it.
  int calls_while_waiting = 0;
  // Runs while the request waits. Setting stop from inside it means the stop is seen during the
  // wait, not before it begins.
  request.while_waiting = [&] {
    ++calls_while_waiting;
    stop = true;
  };
  const auto started = std::chrono::steady_clock::now();
  try {
    request.get("https://h.example/api/v2", kSigner, {}, true);
    ADD_FAILURE() << "no error";
  } catch (const HttpError& error) {
    // A stopped wait ends in an HttpError whose text is kRequestStopped, not in a retry.
    EXPECT_EQ(std::string(error.what()), kRequestStopped);
  }
  EXPECT_GE(calls_while_waiting, 1);
  // Well under the 60s Retry-After, so the wait did not run out on its own.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(V2Request, RefusalsInWords) {
  const struct {
    int status;
    const char* message;
    const char* expect;
  } cases[] = {
      {401, "oauth_problem=signature_invalid", "PIXHOARD_API_SECRET"},
      {401, "oauth_problem=consumer_key_unknown", "PIXHOARD_API_KEY"},
      {401, "oauth_problem=token_rejected", "sign in again"},
      {401, "oauth_problem=verifier_invalid", "six-digit code"},
      {401, "oauth_problem=timestamp_refused&oauth_acceptable_timestamps=1-2", "clock"},
      {401, "oauth_problem=nonce_used", "seen this signed request"},
      {401, "oauth_problem=something_new", "refused the sign-in: something_new."},
      {401, "API Terms of Use not accepted", "terms have not been accepted"},
      {404, "Not Found", "(404): Not Found"},
  };
  for (const auto& c : cases) {
    Scripted script;
    // The body is JSON {"Code":status,"Message":message}. The content type carries a charset,
    // which must still count as JSON.
    script.replies = {error(c.status, "application/json; charset=utf-8",
                            std::string(R"({"Code":)") + std::to_string(c.status) +
                                R"(,"Message":")" + c.message + R"("})")};
    V2Request request(script.fetch());
    try {
      request.get("https://h.example/api/v2", kSigner, {}, true);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const ServiceRefusal& refusal) {
      EXPECT_NE(std::string(refusal.what()).find(c.expect), std::string::npos)
          << c.message << ": " << refusal.what();
      // message() returns the service's Message unchanged, while what() holds the wording for the
      // user.
      EXPECT_EQ(refusal.message(), c.message);
    }
  }
}

// An HTML page, or JSON without a message, is reported by its status line.
TEST(V2Request, OtherErrorPagesByStatus) {
  // HTML with JSON-like text inside, a JSON content type with an HTML body, and JSON without a
  // Message. None of them gives a message to show.
  const struct {
    const char* content_type;
    const char* body;
  } cases[] = {{"text/html", "<html><body>{\"Message\":\"no\"}</body></html>"},
               {"application/json", "<html>oops</html>"},
               {"application/json", R"({"Code":503})"}};
  for (const auto& c : cases) {
    Scripted script;
    script.replies = {error(503, c.content_type, c.body)};
    V2Request request(script.fetch());
    try {
      request.get("https://h.example/api/v2", kSigner, {}, true);
      ADD_FAILURE() << "no error";
    } catch (const ServiceRefusal& refusal) {
      // ServiceRefusal is caught before HttpError, so any of these read as a refusal fails here,
      // whether or not the two types are related.
      ADD_FAILURE() << "read as a refusal: " << refusal.what();
    } catch (const HttpError& error) {
      EXPECT_EQ(std::string(error.what()), "HTTP/1.1 503 Status");
    }
  }
}

TEST(V2Request, ASuccessThatIsNotTheServicesJson) {
  // Each body lacks a Response object: empty, HTML, a top-level array, an object without Response,
  // and a Response that is an array.
  for (const char* body : {"", "<html></html>", "[1]", R"({"Code":200})", R"({"Response":[]})"}) {
    EXPECT_THROW(V2Request::response_of(body), HttpError) << body;
  }
}

}  // namespace
}  // namespace pixhoard::v2
