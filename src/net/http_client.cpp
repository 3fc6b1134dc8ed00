#include "net/http_client.h"

#include <curl/curl.h>

#include <map>
#include <mutex>
#include <strings.h>
#include <thread>
#include <vector>

#include "net/curl_handle.h"
#include "net/curl_share.h"
#include "net/http_errors.h"
#include "net/http_exchange.h"
#include "net/proxy_auth.h"
#include "net/rate_pace.h"

namespace pixhoard {
namespace {

thread_local std::int64_t t_content_length = -1;
thread_local const std::atomic<bool>* t_stop = nullptr;

void init_curl_once() {
  // main() does this before any thread starts; tests and other users of the
  // library get it here. Once per process either way.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const std::vector<std::string>& request_headers() {
  // "Expect:" keeps curl from adding its own; no Accept-Encoding is ever set.
  static const std::vector<std::string> headers = {
      "Accept: text/html, */*",
      "User-Agent: Mozilla/3.0 (compatible; Indy Library)",
      "Expect:",
  };
  return headers;
}

// The name of a "Name: value" line, with its colon.
std::string header_name(const std::string& line) { return line.substr(0, line.find(':') + 1); }

// The fixed headers with a request's own: one of the same name replaces the
// fixed one rather than going out beside it.
std::vector<std::string> merged_headers(const std::vector<std::string>& extra) {
  std::vector<std::string> merged;
  for (const std::string& fixed : request_headers()) {
    const std::string name = header_name(fixed);
    bool replaced = false;
    for (const std::string& line : extra) {
      replaced = replaced || strcasecmp(header_name(line).c_str(), name.c_str()) == 0;
    }
    if (!replaced) merged.push_back(fixed);
  }
  merged.insert(merged.end(), extra.begin(), extra.end());
  return merged;
}

// The URL as it goes out: each "\" becomes "/" and the fragment is dropped. A
// space, which curl refuses and no request line can carry, goes out as "%20";
// curl itself percent-encodes bytes above 127.
std::string outgoing_url(const std::string& url) {
  const std::string kept = url.substr(0, url.find('#'));
  std::string out;
  out.reserve(kept.size());
  for (const char c : kept) {
    if (c == '\\') {
      out += '/';
    } else if (c == ' ') {
      out += "%20";
    } else {
      out += c;
    }
  }
  return out;
}

bool is_https(const std::string& url) { return strncasecmp(url.c_str(), "https://", 8) == 0; }

// An IPv6 literal needs brackets to be read as a host.
std::string proxy_host(const std::string& server) {
  if (server.find(':') != std::string::npos && server.find('[') == std::string::npos &&
      server.find("://") == std::string::npos) {
    return "[" + server + "]";
  }
  return server;
}

// The host the transfer last spoke to (after redirects), for a message.
std::string host_of(CURL* easy) {
  char* effective = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
  std::string host;
  if (effective == nullptr) return host;
  CURLU* url = curl_url();
  char* part = nullptr;
  if (url != nullptr && curl_url_set(url, CURLUPART_URL, effective, 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    host = part;
    curl_free(part);
  }
  curl_url_cleanup(url);
  return host;
}

// What a transfer that curl ended with `code` did on its connection, when that
// is a connection closed early or headers beyond the limit; nothing otherwise.
std::optional<http_text::TransportFault> transport_fault(CURLcode code, const HttpExchange& exchange,
                                                         std::int64_t content_length) {
  using Kind = http_text::TransportFault::Kind;
  // curl refuses the line that would take the headers past its limit before
  // handing it over, and no line we were handed is longer than ours.
  bool too_large = exchange.reading_headers() &&
                   exchange.header_bytes() + http_text::kMaxHeaderLine >= http_text::kMaxHeaderBytes;
#if LIBCURL_VERSION_NUM >= 0x080600
  too_large = too_large || code == CURLE_TOO_LARGE;
#endif
  if (exchange.reading_headers() && code == CURLE_OUT_OF_MEMORY) too_large = true;
  http_text::TransportFault fault;
  if (too_large) {
    fault.kind = Kind::HeadersTooLarge;
    return fault;
  }
  if (code != CURLE_OK && code != CURLE_PARTIAL_FILE && code != CURLE_RECV_ERROR &&
      code != CURLE_SEND_ERROR && code != CURLE_GOT_NOTHING) {
    return std::nullopt;
  }
  if (code == CURLE_OK && exchange.headers_complete()) return std::nullopt;
  if (!exchange.reply_started()) {
    fault.kind = Kind::ClosedBeforeReply;
  } else if (!exchange.headers_complete()) {
    fault.kind = Kind::ClosedInHeaders;
  } else {
    fault.kind = Kind::ClosedInBody;
    fault.received = exchange.reply_body_bytes();
    fault.expected = content_length;
  }
  return fault;
}

}  // namespace

struct HttpClient::Impl {
  struct Settings {
    Transport transport = Transport::Plain;
    int port = 80;
    ProxySettings proxy;
    std::uint64_t proxy_generation = 0;  // changes with every change of `proxy`
  };
  struct ThreadHandle {
    CurlHandle handle;
    std::uint64_t proxy_generation = 0;
  };

  explicit Impl(Options opts) : options(std::move(opts)) {}

  ThreadHandle& handle_for_calling_thread(std::uint64_t proxy_generation);
  void configure_new(CurlHandle& handle) const;
  void perform(const std::string& url, std::string* text, std::FILE* stream,
               std::optional<Transport> transport_override, const RequestOptions& request,
               const HttpClient& client);

  const Options options;
  mutable std::mutex settings_mutex;
  Settings settings;

  // The share outlives every handle that points at it: declared first, freed last.
  CurlShare share;
  std::mutex handles_mutex;
  std::map<std::thread::id, std::unique_ptr<ThreadHandle>> handles;
};

// A handle whose connections were all made under the given proxy settings.
// Connections opened under earlier ones (a tunnel that carried the old
// credentials among them) would otherwise be reused, since curl never sees the
// credentials we send: a change of settings gets a new handle, which starts
// with none. Cookies live in the share and survive it.
HttpClient::Impl::ThreadHandle& HttpClient::Impl::handle_for_calling_thread(
    std::uint64_t proxy_generation) {
  std::lock_guard lock(handles_mutex);
  auto& slot = handles[std::this_thread::get_id()];
  if (!slot || slot->proxy_generation != proxy_generation) {
    auto made = std::make_unique<ThreadHandle>();
    configure_new(made->handle);
    made->proxy_generation = proxy_generation;
    slot = std::move(made);
  }
  return *slot;
}

// Settings that never change for the life of the client.
void HttpClient::Impl::configure_new(CurlHandle& handle) const {
  CURL* easy = handle.get();
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SHARE, share.get());
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // cookies in memory only
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.ca_file.c_str());
  // The proxy alone decides; no_proxy and *_proxy from the environment play no part.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  curl_easy_setopt(easy, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(options.limits.connect.count()));
  // Larger reads from the socket: fewer system calls, and fewer progress
  // events, which come once per read (see HttpExchange::report_work).
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024L);
  handle.set_headers(request_headers());
}

void HttpClient::Impl::perform(const std::string& url, std::string* text, std::FILE* stream,
                               std::optional<Transport> transport_override,
                               const RequestOptions& request, const HttpClient& client) {
  const std::atomic<bool>* stops[] = {request.stop, t_stop};
  const auto stopped = [&stops] {
    for (const std::atomic<bool>* stop : stops) {
      if (stop != nullptr && stop->load()) return true;
    }
    return false;
  };
  if (stopped()) throw HttpError(kRequestStopped);
  if (request.pace != nullptr) request.pace->wait_turn(request.stop);
  Settings now;
  {
    std::lock_guard lock(settings_mutex);
    now = settings;
  }
  t_content_length = -1;
  const Transport transport = transport_override.value_or(now.transport);
  if (is_https(url) && transport != Transport::Tls) throw HttpError(http_text::kIOHandlerNotValid);

  if (!now.proxy.host.empty() &&
      (now.proxy.port < 1 || now.proxy.port > 65535)) {
    // curl would quietly keep the port it had, or take 1080.
    throw HttpError(http_text::bad_proxy_port(now.proxy.port));
  }

  CurlHandle& handle = handle_for_calling_thread(now.proxy_generation).handle;
  CURL* easy = handle.get();
  const std::string target = outgoing_url(url);
  curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
  if (now.proxy.host.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // "" also overrides http_proxy and friends
    handle.set_proxy_headers({});
  } else {
    const std::string host = proxy_host(now.proxy.host);
    curl_easy_setopt(easy, CURLOPT_PROXY, host.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(now.proxy.port));
    // Built here rather than left to curl, which sends nothing for empty credentials
    // and only after a 407; separate headers keep it off the request to the service.
    handle.set_proxy_headers(
        {proxy_authorization_header(now.proxy.user, now.proxy.password)});
  }

  const HttpExchange::BodyProgress* body_progress = &client.on_body_progress;
  HttpExchange::BodyProgress both;
  if (request.progress) {
    both = [&client, &request](std::int64_t bytes) {
      if (client.on_body_progress) client.on_body_progress(bytes);
      request.progress(bytes);
    };
    body_progress = &both;
  }
  HttpExchange exchange(text, stream, body_progress, &t_content_length, options.limits);
  exchange.attach(easy);
  // Extra headers for this request only; the next one sets the list again.
  if (!request.headers.empty()) handle.set_headers(merged_headers(request.headers));
  struct HeadersBack {
    CurlHandle& handle;
    bool changed;
    ~HeadersBack() {
      if (changed) handle.set_headers(request_headers());
    }
  } headers_back{handle, !request.headers.empty()};
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  if (request.follow_redirects) {
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, is_https(url) ? "https" : "http,https");
    // curl's own rule, stated here rather than trusted by default: custom
    // headers are dropped once the host, port or scheme changes.
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
  }
  exchange.set_stop(stopped);
  exchange.set_on_reply(request.on_reply);
  handle.clear_error_detail();
  const CURLcode code = curl_easy_perform(easy);
  exchange.report_work();  // the last bytes read, if curl made no progress call after them
  if (request.pace != nullptr && exchange.headers_complete()) request.pace->observe(exchange.headers());
  if (stream != nullptr && exchange.body_started() && std::fflush(stream) != 0 &&
      code == CURLE_OK) {
    throw HttpError(http_text::cannot_write_file(errno));
  }
  if (exchange.callback_exception()) std::rethrow_exception(exchange.callback_exception());
  // The current API's requests say what happened on the connection, and where.
  const auto plain_fault = [&](CURLcode ended) -> std::optional<std::string> {
    if (!request.plain_faults) return std::nullopt;
    std::optional<http_text::TransportFault> fault;
    if (exchange.line_too_long()) {
      fault.emplace();
      fault->kind = http_text::TransportFault::Kind::HeaderLineTooLong;
    } else if (!exchange.abort_text()) {
      fault = transport_fault(ended, exchange, t_content_length);
    }
    if (!fault) return std::nullopt;
    fault->host = host_of(easy);
    return http_text::plain_fault_text(*fault);
  };
  if (exchange.line_too_long()) {
    if (const std::optional<std::string> text = plain_fault(code)) throw HttpError(*text);
  }
  if (exchange.abort_text()) throw HttpError(*exchange.abort_text());
  if (code == CURLE_OUT_OF_MEMORY && exchange.reading_headers()) {
    if (const std::optional<std::string> text = plain_fault(code)) throw HttpError(*text);
    // How this curl refuses a header block beyond its own limit (100 KiB), a line
    // far longer than ours included.
    throw HttpError(http_text::kMaxLineLength);
  }
  if (code != CURLE_OK) {
    long connect_code = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connect_code);
    if (connect_code >= 300 && exchange.headers_complete() && exchange.is_error_reply()) {
      // The proxy refused the tunnel: its status line says why.
      throw HttpError(exchange.status_line(), exchange.status_code(), exchange.take_error_body());
    }
    if (const std::optional<std::string> text = plain_fault(code)) throw HttpError(*text);
    long os_errno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno);
    throw HttpError(
        http_text::for_curl_code(code, os_errno, handle.error_detail(), options.limits.connect));
  }
  if (!exchange.headers_complete()) {
    throw HttpError(plain_fault(code).value_or(http_text::kConnectionClosed));
  }
  if (exchange.is_error_reply()) {
    throw HttpError(exchange.status_line(), exchange.status_code(), exchange.take_error_body(),
                    exchange.take_headers());
  }
}

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options) {
  init_curl_once();
  impl_ = std::make_unique<Impl>(std::move(options));
}

HttpClient::~HttpClient() = default;

std::string HttpClient::fetch_text(const std::string& url) { return fetch_text(url, {}); }

std::string HttpClient::fetch_text(const std::string& url, const RequestOptions& options) {
  std::string body;
  impl_->perform(url, &body, nullptr, std::nullopt, options, *this);
  return body;
}

void HttpClient::fetch_to_stream(const std::string& url, std::FILE* stream,
                                 std::optional<Transport> transport,
                                 const RequestOptions& options) {
  impl_->perform(url, nullptr, stream, transport, options, *this);
}

StopScope::StopScope(const std::atomic<bool>& stop) : previous_(t_stop) { t_stop = &stop; }

StopScope::~StopScope() { t_stop = previous_; }

bool StopScope::stop_requested() { return t_stop != nullptr && t_stop->load(); }

const std::atomic<bool>* StopScope::current() { return t_stop; }

void wait_unless_stopped(std::chrono::milliseconds duration, const std::atomic<bool>* stop,
                         const std::function<void()>& meanwhile) {
  const auto stopped = [stop] {
    return (stop != nullptr && stop->load()) || StopScope::stop_requested();
  };
  const auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until) {
    if (stopped()) throw HttpError(kRequestStopped);
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(100), until - std::chrono::steady_clock::now()));
  }
  if (stopped()) throw HttpError(kRequestStopped);
}

Transport HttpClient::transport() const {
  std::lock_guard lock(impl_->settings_mutex);
  return impl_->settings.transport;
}

void HttpClient::set_transport(Transport transport) {
  std::lock_guard lock(impl_->settings_mutex);
  impl_->settings.transport = transport;
}

int HttpClient::port() const {
  std::lock_guard lock(impl_->settings_mutex);
  return impl_->settings.port;
}

void HttpClient::set_port(int port) {
  std::lock_guard lock(impl_->settings_mutex);
  impl_->settings.port = port;
}

ProxySettings HttpClient::proxy_settings() const {
  std::lock_guard lock(impl_->settings_mutex);
  return impl_->settings.proxy;
}

void HttpClient::set_proxy_settings(const ProxySettings& proxy) {
  std::lock_guard lock(impl_->settings_mutex);
  impl_->settings.proxy = proxy;
  ++impl_->settings.proxy_generation;
}

void HttpClient::clear_proxy_settings() { set_proxy_settings(ProxySettings{}); }

std::int64_t HttpClient::content_length() { return t_content_length; }

void HttpClient::release_calling_thread() {
  std::unique_ptr<Impl::ThreadHandle> released;
  {
    std::lock_guard lock(impl_->handles_mutex);
    auto found = impl_->handles.find(std::this_thread::get_id());
    if (found == impl_->handles.end()) return;
    released = std::move(found->second);
    impl_->handles.erase(found);
  }
}

}  // namespace pixhoard
