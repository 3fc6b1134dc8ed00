// The fake service of the current API: its state, the router, and what the
// tests set and read.
#include "fake_service_v2/fake_service_v2.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

#include "fake_service/fake_service.h"
#include "fake_service_v2/fake_impl.h"
#include "fake_service_v2/json_text.h"

namespace pixhoard::fake_v2 {

// Wall-clock seconds. Token issue times, timestamp checks and the default rate-limit reset all use
// it.
std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string random_text(std::size_t bytes) {
  std::string raw(bytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes));
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text;
  // Each random byte, taken modulo 62, picks one of the 62 digits and letters, so the text is
  // `bytes` characters long.
  for (const char c : raw) text += kDigits[static_cast<unsigned char>(c) % 62];
  return text;
}

std::string md5_hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // MD5 fills 16 bytes of digest, and the loop turns them into 32 lowercase hex digits.
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
  std::string hex;
  char byte[3];
  for (unsigned int i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

std::string path_segment(const std::string& name) {
  std::string out;
  std::size_t start = 0;
  // The loop runs up to and including name.size(), so the text after the last parenthesis is still
  // encoded. For example, "a b(1).jpg" gives "a%20b(1).jpg".
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '(' || name[i] == ')') {
      out += fake::percent_encode(name.substr(start, i - start));
      if (i < name.size()) out += name[i];
      start = i + 1;
    }
  }
  return out;
}

void json_reply(httplib::Response& response, int status, const std::string& body) {
  response.status = status;
  response.set_content(body, "application/json");
}

void refuse(httplib::Response& response, int status, const std::string& message) {
  // For example, refuse(response, 404, "Not Found") sends {"Code":404,"Message":"Not Found"}.
  json_reply(response, status,
             "{\"Code\":" + std::to_string(status) + ",\"Message\":" + json_string(message) + "}");
}

std::string Request::param(const std::string& name) const {
  // Returns "" when the parameter is absent. When the parameter repeats, multimap::find returns
  // one of its values.
  const auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

void FakeServiceV2::Impl::serve(const httplib::Request& request, httplib::Response& response) {
  Request record;
  record.method = request.method;
  record.target = request.target.empty() ? request.path : request.target;
  const std::size_t question = record.target.find('?');
  // Only the path part is percent-decoded here. The query is parsed and decoded separately into
  // params.
  record.path = fake::percent_decode(record.target.substr(0, question));
  if (question != std::string::npos) {
    record.params = fake::parse_query(record.target.substr(question + 1));
  }
  record.authorization = request.get_header_value("Authorization");
  record.accept = request.get_header_value("Accept");
  record.user_agent = request.get_header_value("User-Agent");
  record.at = std::chrono::steady_clock::now();

  // The sleep comes before any lock is taken, so several delayed replies wait at the same time
  // rather than one after another.
  if (const std::int64_t delay = reply_delay_ms.load(); delay > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  }
  // The hold runs before the main lock is taken, so requests that are not held are still answered
  // while others wait.
  hold_if_asked(record);
  std::lock_guard lock(mutex);
  // Every request is logged, including ones answered by a fault, a refusal or a 404.
  log.push_back(record);
  // Every reply, refusals included, tells the rate limit's state.
  const auto limit = next_limit.value_or(std::make_pair(5000, now_seconds() + 3600));
  next_limit.reset();
  response.set_header("X-RateLimit-Remaining", std::to_string(limit.first));
  response.set_header("X-RateLimit-Reset", std::to_string(limit.second));
  // Faults are checked in the order fail_next added them, and the first one whose prefix (and
  // `start`, if set) matches is used. Erasing it means it fires once. The loop returns right after
  // the erase, so the invalidated iterator is never advanced.
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (record.path.rfind(it->first, 0) != 0) continue;
    if (!it->second.start.empty() && record.param("start") != it->second.start) continue;
    // The fault is copied before erase destroys the element.
    const Fault fault = it->second;
    faults.erase(it);
    response.status = fault.status;
    for (const auto& [name, value] : fault.headers) response.set_header(name, value);
    response.set_content(fault.body, fault.content_type);
    return;
  }
  // Dispatch order is faults, sign-in, files, API, then 404. The sign-in path is reduced to its
  // step name, for example "getRequestToken".
  if (record.path.rfind(Impl::kOAuthPath, 0) == 0) {
    sign_in_step(record.path.substr(std::string(Impl::kOAuthPath).size()), request, record.target,
                 record, response);
    return;
  }
  if (record.path.rfind("/files/", 0) == 0) {
    serve_file(request, record.target, record, response);
    return;
  }
  // Only GET reaches the API. Any other method on /api/v2 gets 404.
  if (record.path.rfind("/api/v2", 0) == 0 && request.method == "GET") {
    // Without asking for JSON, the service answers with its HTML browser.
    if (record.accept.find("application/json") == std::string::npos) {
      response.set_content("<html><body>API browser</body></html>", "text/html");
      return;
    }
    // A token is required here. A request token can pass the signature check but is then refused
    // by the access check below, and that refusal is also counted.
    const auto token = check_signature(request, record.target, response, true);
    if (!token) return;
    // at() cannot throw here, because check_signature with token_required has already found this
    // key.
    if (!tokens.at(*token).access) {
      ++refused;
      refuse(response, 401, "oauth_problem=token_rejected");
      return;
    }
    api(record, response);
    return;
  }
  response.status = 404;
  response.set_content("Not Found", "text/plain");
}

FakeServiceV2::FakeServiceV2(std::string consumer_key, std::string consumer_secret, int https_port)
    : impl_(std::make_unique<Impl>()) {
  const fake::TestCertificates& certificates = fake::TestCertificates::get();
  impl_->consumer_key = std::move(consumer_key);
  impl_->consumer_secret = std::move(consumer_secret);
  impl_->ca_file = certificates.ca_file;
  impl_->side = std::make_unique<fake::ServerSide>(
      std::make_unique<httplib::SSLServer>(certificates.cert_file.c_str(),
                                           certificates.key_file.c_str()),
      "https", https_port);
  // Each incoming request is handed to Impl::serve on the server's thread.
  impl_->side->start([this](const httplib::Request& request, httplib::Response& response) {
    impl_->serve(request, response);
  });
}

FakeServiceV2::~FakeServiceV2() {
  // Releasing first wakes any requests held in hold_if_asked, so their handlers return instead of
  // waiting out hold_max_wait.
  release();
  impl_->side->stop();
}

void FakeServiceV2::Impl::hold_if_asked(const Request& record) {
  std::unique_lock lock(hold_mutex);
  // A request is held only while a prefix is set and its path starts with that prefix. Unless
  // hold_lists asked for first pages too, it must also carry a `start` parameter.
  if (!hold_prefix || record.path.rfind(*hold_prefix, 0) != 0 ||
      (!hold_first_pages && record.params.count("start") == 0)) {
    return;
  }
  // The generation is recorded on arrival. The wait ends on any release after that, which
  // increments the generation, or after hold_max_wait.
  const std::uint64_t generation = release_generation;
  ++held_now;
  // Wakes wait_until_held so it sees the new held_now.
  hold_changed.notify_all();
  hold_changed.wait_for(lock, hold_max_wait, [&] { return release_generation != generation; });
  --held_now;
  hold_changed.notify_all();
}

void FakeServiceV2::hold_later_pages(const std::string& path_prefix,
                                     std::chrono::milliseconds max_wait) {
  std::lock_guard lock(impl_->hold_mutex);
  impl_->hold_prefix = path_prefix;
  impl_->hold_max_wait = max_wait;
  impl_->hold_first_pages = false;
}

void FakeServiceV2::hold_lists(const std::string& path_prefix, std::chrono::milliseconds max_wait) {
  hold_later_pages(path_prefix, max_wait);
  std::lock_guard lock(impl_->hold_mutex);
  impl_->hold_first_pages = true;
}

void FakeServiceV2::set_list_shape(const std::string& path_prefix, ListShape shape) {
  std::lock_guard lock(impl_->mutex);
  // Whole is stored as the absence of an entry, so list_shapes holds only shapes that go wrong.
  if (shape == ListShape::Whole) {
    impl_->list_shapes.erase(path_prefix);
  } else {
    impl_->list_shapes[path_prefix] = shape;
  }
}

void FakeServiceV2::release() {
  {
    std::lock_guard lock(impl_->hold_mutex);
    // Clearing the prefix stops new holds, and increasing the generation wakes every request held
    // now.
    impl_->hold_prefix.reset();
    ++impl_->release_generation;
  }
  impl_->hold_changed.notify_all();
}

bool FakeServiceV2::wait_until_held(int requests, std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->hold_mutex);
  // Counts requests held at the same moment, not the total held so far.
  return impl_->hold_changed.wait_for(lock, timeout,
                                      [&] { return impl_->held_now >= requests; });
}

int FakeServiceV2::held() const {
  std::lock_guard lock(impl_->hold_mutex);
  return impl_->held_now;
}

std::string FakeServiceV2::base() const { return impl_->base(); }
int FakeServiceV2::port() const { return impl_->side->port(); }
std::string FakeServiceV2::ca_file() const { return impl_->ca_file; }

void FakeServiceV2::set_account(const Account& account) {
  std::lock_guard lock(impl_->mutex);
  impl_->account = account;
  impl_->node_tree.reset();
}

void FakeServiceV2::set_page_size(int items) {
  std::lock_guard lock(impl_->mutex);
  // Clamps the size to at least 1, so 0 or a negative value gives one item per page.
  impl_->page_size = std::max(1, items);
}

void FakeServiceV2::set_page_overlap(bool overlap) {
  std::lock_guard lock(impl_->mutex);
  impl_->page_overlap = overlap;
}

void FakeServiceV2::set_reply_delay(std::chrono::milliseconds delay) {
  // Stored atomically without the lock, because serve reads it before taking any lock.
  impl_->reply_delay_ms.store(delay.count());
}

FakeServiceV2::Token FakeServiceV2::grant_access() {
  std::lock_guard lock(impl_->mutex);
  Token token{random_text(24), random_text(40)};
  // The token is issued as an access token right away, with no verifier, and its issue time is
  // now.
  impl_->tokens[token.token] = Impl::IssuedToken{token.secret, true, now_seconds(), {}};
  return token;
}

void FakeServiceV2::fail_next(const std::string& path_prefix, const Fault& fault) {
  std::lock_guard lock(impl_->mutex);
  // Faults are appended, so several for one prefix fire on successive matching requests in the
  // order they were added.
  impl_->faults.emplace_back(path_prefix, fault);
}

void FakeServiceV2::limit_next_reply(int remaining, std::int64_t reset_epoch) {
  std::lock_guard lock(impl_->mutex);
  impl_->next_limit = std::make_pair(remaining, reset_epoch);
}

std::string FakeServiceV2::file_url(const std::string& album_key, const Image& image) const {
  return impl_->file_url(album_key, image);
}

std::vector<Request> FakeServiceV2::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::size_t FakeServiceV2::requests_to(const std::string& path_prefix) const {
  std::lock_guard lock(impl_->mutex);
  std::size_t count = 0;
  // Matches the prefix against the decoded path, not the raw target.
  for (const Request& request : impl_->log) count += request.path.rfind(path_prefix, 0) == 0;
  return count;
}

void FakeServiceV2::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

int FakeServiceV2::refused_signatures() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->refused;
}

}  // namespace pixhoard::fake_v2

