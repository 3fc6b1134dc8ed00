/*
 * Forwards each public call of FakeService to the parts its Impl holds: two server sides, the
 * service state, the behaviour table, the gate and the request log. Requests arrive on server
 * threads and reach these same parts through Impl::serve, so tests set up faults and read the log
 * while both servers run.
 */
#include "fake_service/fake_service.h"

#include "fake_service_impl.h"

namespace pixhoard::fake {

FakeService::Impl::Impl(const TestCertificates& certificates, int https_port, int http_port)
    : ca_file(certificates.ca_file) {
  https = std::make_unique<ServerSide>(
      std::make_unique<httplib::SSLServer>(certificates.cert_file.c_str(),
                                           certificates.key_file.c_str()),
      "https", https_port);
  http = std::make_unique<ServerSide>(std::make_unique<httplib::Server>(), "http", http_port);
  // Built after the plain side and before either side starts: the base URL needs the port the
  // plain side actually bound (asked for 0, it may get 40123), and serve reads the state from
  // server threads.
  state = std::make_unique<ServiceState>("http://127.0.0.1:" + std::to_string(http->port()));
  // Both handlers capture this; FakeService owns Impl through a unique_ptr, so the object does not
  // move while the servers run.
  https->start([this](const httplib::Request& request, httplib::Response& response) {
    serve("https", request, response);
  });
  http->start([this](const httplib::Request& request, httplib::Response& response) {
    serve("http", request, response);
  });
}

// The gate is shut before the servers stop: a server thread blocked in a hold or a stall would
// otherwise keep stop() from joining.
FakeService::Impl::~Impl() {
  // Held and stalled requests let go first, or the server threads never end.
  gate.shut();
  https->stop();
  http->stop();
}

// Reaches the three-argument form with port 0 for both sides, so the system picks free ports.
FakeService::FakeService() : FakeService(TestCertificates::get()) {}

FakeService::FakeService(const TestCertificates& certificates) : FakeService(certificates, 0, 0) {}

FakeService::FakeService(const TestCertificates& certificates, int https_port, int http_port)
    : impl_(std::make_unique<Impl>(certificates, https_port, http_port)) {}

FakeService::~FakeService() = default;

int FakeService::https_port() const { return impl_->https->port(); }
int FakeService::http_port() const { return impl_->http->port(); }
std::string FakeService::ca_file() const { return impl_->ca_file; }
std::string FakeService::https_base() const {
  return "https://127.0.0.1:" + std::to_string(https_port());
}
std::string FakeService::http_base() const {
  return "http://127.0.0.1:" + std::to_string(http_port());
}

void FakeService::add_account(const Account& account) { impl_->state->add_account(account); }

std::string FakeService::original_url(const std::string& album_id, const Image& image) const {
  return impl_->state->original_url(album_id, image);
}

void FakeService::set_original_url(const std::string& image_id, const std::string& url) {
  impl_->state->set_original_url(image_id, url);
}

void FakeService::on_method(const std::string& method, const Behaviour& behaviour) {
  impl_->behaviours.add(method, behaviour);
}

void FakeService::on_path(const std::string& path, const Behaviour& behaviour) {
  // Paths share one table with method names; serve takes a method behaviour first, so for one
  // request a method behaviour wins over a path behaviour.
  impl_->behaviours.add(path, behaviour);
}

void FakeService::clear_behaviours() {
  impl_->behaviours.clear();
  // Bumps the stall generation, so stalls under way, and those whose ticket was already taken, end
  // at once.
  impl_->gate.end_stalls();
}

void FakeService::hold_method(const std::string& method, std::chrono::milliseconds max_wait) {
  impl_->gate.hold(method, max_wait);
}

void FakeService::hold_path(const std::string& path, std::chrono::milliseconds max_wait) {
  impl_->gate.hold(path, max_wait);
}

void FakeService::release() { impl_->gate.release(); }

bool FakeService::wait_until_held(std::chrono::milliseconds timeout) {
  return impl_->gate.wait_until_held(timeout);
}

void FakeService::set_reply_delay(std::chrono::milliseconds delay) {
  // Kept as a millisecond count in an atomic, since server threads read it while a test sets it.
  impl_->reply_delay_ms.store(delay.count());
}

std::vector<RecordedRequest> FakeService::requests() const { return impl_->log.all(); }

std::vector<RecordedRequest> FakeService::requests_for(const std::string& method_or_path) const {
  return impl_->log.matching(method_or_path);
}

void FakeService::clear_requests() { impl_->log.clear(); }

int FakeService::connections_accepted(const std::string& scheme) const {
  if (scheme == "https") return impl_->https->connections_accepted();
  if (scheme == "http") return impl_->http->connections_accepted();
  // Any other string, including an upper-case scheme, counts as no connections.
  return 0;
}

}  // namespace pixhoard::fake
