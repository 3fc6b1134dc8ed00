#pragma once
// What a FakeService holds; shared by its source files only.

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "behaviour_table.h"
#include "fake_service/fake_service.h"
#include "gate.h"
#include "request_log.h"
#include "server_side.h"
#include "service_state.h"

namespace pixhoard::fake {

struct FakeService::Impl {
  Impl(const TestCertificates& certificates, int https_port, int http_port);
  ~Impl();

  // Every request of either side comes here.
  void serve(const std::string& scheme, const httplib::Request& request,
             httplib::Response& response);
  void serve_normally(const RecordedRequest& request, httplib::Response& response);

  std::string ca_file;
  std::atomic<std::int64_t> reply_delay_ms{0};
  Gate gate;
  BehaviourTable behaviours;
  RequestLog log;
  std::unique_ptr<ServerSide> https;
  std::unique_ptr<ServerSide> http;
  std::unique_ptr<ServiceState> state;
};

// The record of one request: target split and decoded, header names in lower case.
RecordedRequest record_of(const std::string& scheme, const httplib::Request& request);

}  // namespace pixhoard::fake
