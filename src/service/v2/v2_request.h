#pragma once
// One signed GET to the service's current API, with its failures turned into
// words: a rate limit waits as the service asks and tries again, a refusal
// carries the service's own message, an HTML error page is reported by its
// status line and never read as JSON.

#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "net/rate_pace.h"
#include "service/v2/oauth1_signer.h"

namespace pixhoard::v2 {

// How a request goes out: GET `url` with these extra headers ("Name: value")
// and return the body of a 2xx reply, or throw HttpError (with the error
// reply's status, body and headers). The program hands in the HTTP client.
using Fetch =
    std::function<std::string(const std::string& url, const std::vector<std::string>& headers)>;

struct RetryPolicy {
  // A bound on 429 replies in a row for one request, should the service keep
  // asking for no wait at all; the allowance below ends every other case.
  int rate_limit_retries = 1000;
  // Waits for the rate limit, in all, before a job gives up.
  std::chrono::seconds allowance{std::chrono::minutes(30)};
  std::chrono::seconds default_wait{5};  // when the 429 names no usable Retry-After
};

// How long to wait before trying again after `error`, which ended the try
// numbered `attempt` (0 for the first): a rate limit's Retry-After in full;
// nullopt for any other error, or past the bound on tries.
std::optional<std::chrono::seconds> rate_limit_wait(const HttpError& error, int attempt,
                                                    const RetryPolicy& policy);
// What the status says during that wait.
std::string rate_limit_text(std::chrono::seconds wait);

// Redirects an API request follows before it gives up.
inline constexpr int kMaxRedirects = 5;

// Where a redirect from `from` to `location` (absolute or a path) leads: the
// new URL when it stays on the same host and port over HTTPS; otherwise
// HttpError naming where it pointed.
std::string redirect_target(const std::string& from, const std::string& location);

// "User-Agent: Pixhoard/<version>", sent with every request to the current API.
std::string user_agent_header();

class V2Request {
 public:
  explicit V2Request(Fetch fetch, RetryPolicy policy = {});

  // The body of a signed GET of `url` (signed again, with a fresh nonce, for
  // each try). `json` asks for JSON with the Accept header. Throws
  // ServiceRefusal when the service said no in words, HttpError otherwise.
  std::string get(const std::string& url, const OAuth1Signer& signer, const Params& extra,
                  bool json);

  // The "Response" object of a success reply; HttpError when the body is not
  // the JSON object it should be.
  static QJsonObject response_of(const std::string& body);

  const RetryPolicy& policy() const { return policy_; }
  // The job's shared pace (rate-limit waits and their allowance); without
  // one, each get() keeps its own allowance.
  void set_pace(RatePace* pace) { pace_ = pace; }
  RatePace* pace() const { return pace_; }

  // Told about each wait for a rate limit, in words ("... waiting 5 seconds").
  std::function<void(const std::string&)> on_status;
  // Ends a wait early (the request then fails with a "stopped" text), as does
  // a stop of the calling thread's StopScope.
  const std::atomic<bool>* stop = nullptr;
  // Called every tenth of a second while a wait lasts, on the waiting thread:
  // a window waiting on its own thread keeps painting through it.
  std::function<void()> while_waiting;

 private:
  Fetch fetch_;
  RetryPolicy policy_;
  RatePace* pace_ = nullptr;
};

// "oauth_problem=token_rejected&oauth_problem_advice=..." -> "token_rejected";
// "" when the message names none.
std::string oauth_problem(const std::string& message);

// The text a user reads for a 401's oauth_problem (or other message).
std::string sign_in_problem_text(const std::string& message);

}  // namespace pixhoard::v2
