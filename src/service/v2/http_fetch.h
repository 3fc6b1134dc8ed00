#pragma once
// The program's HTTP client as the current API's way out.

#include <atomic>

#include "net/http_client.h"
#include "net/rate_pace.h"
#include "service/v2/v2_request.h"

namespace pixhoard::v2 {

// fetch_text with the request's own headers, given up soon after `stop` turns
// true, in step with `pace` when given. The client (and the pace) must outlive
// the returned function, and its transport be Tls: every URL of the current
// API is https.
Fetch fetch_with(HttpClient& client, const std::atomic<bool>* stop = nullptr,
                 RatePace* pace = nullptr);

}  // namespace pixhoard::v2
