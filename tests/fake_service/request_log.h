#pragma once
// The record of every request either side took, shared by the server threads.

#include <mutex>
#include <string>
#include <vector>

#include "fake_service/fake_service.h"

namespace pixhoard::fake {

class RequestLog {
 public:
  void add(RecordedRequest request);
  std::vector<RecordedRequest> all() const;
  // Requests whose service method or path is `method_or_path`.
  std::vector<RecordedRequest> matching(const std::string& method_or_path) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

// The service method a request names, or "" when it is not a call of the REST endpoint.
std::string service_method_of(const RecordedRequest& request);

inline constexpr const char* rest_path = "/hack/rest/1.1.1/";

}  // namespace pixhoard::fake
