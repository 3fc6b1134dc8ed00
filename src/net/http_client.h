#pragma once
// The program's one HTTP client: blocking GETs over libcurl (OpenSSL).
//
// Threading rule: every operation may be called from any thread. Each calling
// thread gets its own curl easy handle (created on first use, so connections,
// TLS sessions and DNS answers are reused within that thread); the settings
// (transport, port, proxy) are read under a lock when a request starts, so a
// change applies from the next request on and never to one in progress. Cookies
// live in one in-memory jar shared by every thread's handle. A thread that will
// make no more requests calls release_calling_thread() to free its handle.
// on_body_progress is set once before the first request and not changed afterwards.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pixhoard {

class RatePace;

// The transport that an "https" URL needs: the TLS handler, or none (plain socket).
enum class Transport { Plain, Tls };

// Where requests go through a proxy, and the credentials it is sent.
struct ProxySettings {
  std::string host;  // a proxy is used exactly when this is not empty
  std::int32_t port = 0;
  std::string user;
  std::string password;

  void clear() { *this = ProxySettings{}; }
};

// How long a request may wait before it is given up as stalled, and how much
// of a reply fetch_text keeps in memory.
struct HttpLimits {
  std::chrono::milliseconds connect{30'000};  // to make a connection
  std::chrono::milliseconds stall{60'000};    // with no byte received
  std::size_t text_reply = 32u << 20;         // bytes of a fetch_text body
  // A transfer that receives less than crawl_floor bytes a second, averaged
  // over crawl_window, is stalled too: a file trickled at a few bytes a
  // second would otherwise take hours. A floor of 0 turns this off.
  std::int64_t crawl_floor = 1024;
  std::chrono::milliseconds crawl_window{60'000};
};

// A reply's headers, names in lower case, in the order they came.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The first header of that name ("retry-after"), or "".
inline std::string header_value(const HttpHeaders& headers, const std::string& lower_name) {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return value;
  }
  return {};
}

// Every failure of a request. what() is the text the user reads: the reply's
// status line, or one of the client's fixed texts, optionally followed by a
// second line with curl's own detail.
class HttpError : public std::runtime_error {
 public:
  using Headers = HttpHeaders;

  explicit HttpError(const std::string& text, int status_code = 0, std::string body = {},
                     Headers headers = {})
      : std::runtime_error(text),
        status_code_(status_code),
        body_(std::move(body)),
        headers_(std::move(headers)) {}
  int status_code() const { return status_code_; }  // 0 when no reply came
  const std::string& body() const { return body_; }
  // The error reply's first header of that name ("retry-after"), or "".
  std::string header(const std::string& lower_name) const {
    return header_value(headers_, lower_name);
  }

 private:
  int status_code_;
  std::string body_;
  Headers headers_;
};

// What one request may carry beyond its URL.
struct RequestOptions {
  // Extra request headers, "Name: value"; one named like a fixed header
  // (Accept, User-Agent) replaces it.
  std::vector<std::string> headers;
  const std::atomic<bool>* stop = nullptr;  // the request is given up soon after this turns true
  // Raised on the requesting thread like on_body_progress (once per read of
  // the body), with the body's bytes so far; after on_body_progress when both
  // are set.
  std::function<void(std::int64_t bytes)> progress;
  // Follows up to five redirects (never from HTTPS to plain HTTP). The extra
  // headers, an Authorization among them, go to the URL's own host and port
  // alone: a redirect elsewhere is sent without them.
  bool follow_redirects = false;
  // The job's shared pace: waited on before the request goes out, told the
  // rate-limit headers of whatever reply comes back.
  RatePace* pace = nullptr;
  // Called once the headers of a good (2xx) reply are in, before any of its
  // body is written, with its status and headers (names in lower case): a
  // ranged download learns whether the server sent the rest or the whole.
  // What it throws ends the request and comes out of the fetch.
  std::function<void(int status, const HttpError::Headers& headers)> on_reply = nullptr;
  // A connection closed early or a reply's headers beyond the limit are told
  // in words that say what happened and with which host (the current API's
  // requests), rather than in the classic transport texts the old API's
  // requests have always given.
  bool plain_faults = false;
};

// The text of the HttpError that a stopped request throws.
inline constexpr const char* kRequestStopped = "The transfer was stopped.";

// While one lives, every request the calling thread makes is given up soon
// (well under a second) after `stop` turns true, as with RequestOptions::stop.
// This reaches requests made deep inside a protocol's code, which knows
// nothing of the job that stops.
class StopScope {
 public:
  explicit StopScope(const std::atomic<bool>& stop);
  ~StopScope();
  // Whether the calling thread's innermost scope has been told to stop; for
  // code that waits without a request in flight.
  static bool stop_requested();
  // The calling thread's innermost flag, or nullptr outside every scope: a
  // thread started on its behalf opens a scope with it and hears the same stop.
  static const std::atomic<bool>* current();
  StopScope(const StopScope&) = delete;
  StopScope& operator=(const StopScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// Waits `duration` in short steps, as a request waits for its reply: gives up
// at once with HttpError(kRequestStopped) when `stop` or the calling thread's
// StopScope turns true. `meanwhile` runs at each step (a window that waits on
// its own thread keeps painting through it).
void wait_unless_stopped(std::chrono::milliseconds duration,
                         const std::atomic<bool>* stop = nullptr,
                         const std::function<void()>& meanwhile = {});

class HttpClient {
 public:
  struct Options {
    std::string ca_file;  // PEM file trusted in place of the system's store; empty: system
    HttpLimits limits;
  };

  HttpClient();
  explicit HttpClient(Options options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET the URL and return the body of a 2xx reply unchanged.
  std::string fetch_text(const std::string& url);
  std::string fetch_text(const std::string& url, const RequestOptions& options);

  // GET the URL and write the body into the open file from its current
  // position as it arrives. An error reply writes nothing. `transport`
  // overrides transport() for this one request.
  void fetch_to_stream(const std::string& url, std::FILE* stream,
                       std::optional<Transport> transport = std::nullopt,
                       const RequestOptions& options = {});

  // An "https" URL while the plain transport is in force fails with
  // "IOHandler value is not valid" before anything is sent.
  Transport transport() const;
  void set_transport(Transport transport);
  // Kept for the endpoint operations only: the URL's own port, or its scheme's
  // default, decides where a request goes.
  int port() const;
  void set_port(int port);
  // A proxy is used exactly when host is not empty; every request it sees
  // (the CONNECT of an "https" URL too) carries the Basic credentials unasked.
  ProxySettings proxy_settings() const;
  void set_proxy_settings(const ProxySettings& proxy);
  void clear_proxy_settings();

  // Content-Length of the reply being received on the calling thread; -1 when
  // the reply declares none or the value is not a number.
  static std::int64_t content_length();

  // Raised on the requesting thread while a reply body is read (error bodies
  // included), with the bytes of the body so far; never for a zero-length body.
  std::function<void(std::int64_t)> on_body_progress;

  void release_calling_thread();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pixhoard
