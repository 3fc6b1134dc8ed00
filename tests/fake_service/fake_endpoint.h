#pragma once
// The service settings that point the program at a running fake: its host, both
// ports and the CA it trusts. Header only, for the targets that link the core.

#include "fake_service/fake_service.h"
#include "service/service_config.h"

namespace pixhoard::fake {

inline ServiceConfig endpoint_config(const FakeService& service) {
  ServiceConfig config;
  config.api_host = service.host();
  config.https_port = service.https_port();
  config.http_port = service.http_port();
  config.ca_file = service.ca_file();
  return config;
}

}  // namespace pixhoard::fake
