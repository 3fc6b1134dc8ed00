/*
 * Wraps an HttpClient as a Fetch; each call sends the URL with the given headers, stop flag and
 * pace, and with plain_faults set.
 */
#include "service/v2/http_fetch.h"

namespace pixhoard::v2 {

Fetch fetch_with(HttpClient& client, const std::atomic<bool>* stop, RatePace* pace) {
  return [&client, stop, pace](const std::string& url, const std::vector<std::string>& headers) {
    RequestOptions options;
    options.headers = headers;
    options.stop = stop;
    options.pace = pace;
    options.plain_faults = true;
    return client.fetch_text(url, options);
  };
}

}  // namespace pixhoard::v2
