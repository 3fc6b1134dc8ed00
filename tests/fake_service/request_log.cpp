/*
 * Stores each recorded request in arrival order behind one mutex and answers queries with copies:
 * all returns the whole list, and matching filters it by path or by the service method read from
 * the REST endpoint's method parameter.
 */
#include "request_log.h"

namespace pixhoard::fake {

namespace {
std::string first_value(const std::multimap<std::string, std::string>& map,
                        const std::string& key) {
  const auto found = map.find(key);
  // A missing key gives an empty string rather than an error.
  return found == map.end() ? std::string() : found->second;
}
}  // namespace

std::string RecordedRequest::param(const std::string& name) const {
  return first_value(params, name);
}

std::string RecordedRequest::header(const std::string& lower_name) const {
  return first_value(headers, lower_name);
}

std::string service_method_of(const RecordedRequest& request) {
  // The path must equal rest_path exactly, trailing slash included; a request to /photos/7/a.jpg
  // gives "" even when it carries a method parameter.
  return request.path == rest_path ? request.param("method") : std::string();
}

void RequestLog::add(RecordedRequest request) {
  const std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
}

std::vector<RecordedRequest> RequestLog::all() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> RequestLog::matching(const std::string& method_or_path) const {
  const std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> found;
  for (const RecordedRequest& request : requests_) {
    // So requests_for("smugmug.albums.get") finds REST calls naming that method, and
    // requests_for("/photos/7/a.jpg") finds requests for that path on either side.
    if (request.path == method_or_path || service_method_of(request) == method_or_path) {
      found.push_back(request);
    }
  }
  return found;
}

void RequestLog::clear() {
  const std::lock_guard lock(mutex_);
  requests_.clear();
}

}  // namespace pixhoard::fake
