#pragma once
// What one GET gathers from curl's callbacks: the reply's status line and
// headers, its body (into a text or straight into a file), the progress
// events, and the clocks that notice a server that has gone quiet or crawls.

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "net/http_client.h"
#include "net/http_errors.h"

namespace pixhoard {

class HttpExchange {
 public:
  using Clock = std::chrono::steady_clock;
  using BodyProgress = std::function<void(std::int64_t)>;

  // The body of a good reply goes into `text` or, when it is null, into `stream`.
  // `content_length` is the calling thread's content_length(), reset here to -1.
  // A body for `text` longer than limits.text_reply bytes ends the transfer,
  // as silence for limits.stall or a pace under limits.crawl_floor does.
  HttpExchange(std::string* text, std::FILE* stream, const BodyProgress* body_progress,
               std::int64_t* content_length, const HttpLimits& limits);

  // Tested in curl's progress callback: true ends the transfer with
  // kRequestStopped.
  void set_stop(std::function<bool()> stopped) { stopped_ = std::move(stopped); }
  // Told a good reply's status and headers before its body (RequestOptions::on_reply).
  void set_on_reply(std::function<void(int, const HttpError::Headers&)> on_reply) {
    on_reply_ = std::move(on_reply);
  }

  // Points the handle's header, body and progress callbacks at this exchange.
  void attach(CURL* easy);

  // After curl_easy_perform: the final reply's status line, status and body
  // kept for an error reply (at most kMaxErrorBody bytes).
  const std::string& status_line() const { return status_line_; }
  int status_code() const { return status_code_; }
  bool headers_complete() const { return headers_complete_; }
  bool is_error_reply() const { return error_reply_; }
  std::string take_error_body() { return std::move(error_body_); }
  HttpError::Headers take_headers() { return std::move(headers_); }
  const HttpError::Headers& headers() const { return headers_; }
  bool body_started() const { return body_bytes_ > 0; }
  // Body bytes of the last reply (a redirect's own body not counted).
  std::int64_t reply_body_bytes() const { return reply_body_bytes_; }
  // Some of a reply came: a status line at least.
  bool reply_started() const { return !status_line_.empty(); }
  // Bytes of the headers of the reply being read, all its lines together.
  std::int64_t header_bytes() const { return header_bytes_; }
  // A header line was longer than kMaxLineLength and ended the transfer.
  bool line_too_long() const { return line_too_long_; }
  // The request went out and the reply's headers have not all arrived.
  bool reading_headers() const { return ready_.has_value() && !headers_complete_; }

  // Set when a callback ended the transfer: the text to report, or the
  // exception that one of them raised (on_body_progress's, or running out of memory).
  const std::optional<std::string>& abort_text() const { return abort_text_; }
  std::exception_ptr callback_exception() const { return callback_exception_; }

  // Raises on_body_progress for body bytes not yet reported. Curl hands the body over in
  // pieces of at most 16 KiB; reporting once per read from the socket instead
  // keeps a small file to one event, where each may wait for the window.
  // Called from curl's progress callback and once after the transfer.
  bool report_work();

  static constexpr std::size_t kMaxLineLength = http_text::kMaxHeaderLine;
  // How often the bytes received so far are noted for the crawl's average.
  static constexpr std::chrono::milliseconds kPaceSampleEvery{1000};
  static constexpr std::size_t kMaxErrorBody = 64 * 1024;

 private:
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static int on_ready(void* self, char*, char*, int, int);

  bool header_line(const std::string& line);
  bool body_piece(const char* data, std::size_t size);
  bool still_alive();
  bool fast_enough(Clock::time_point now);

  std::string* text_;
  std::FILE* stream_;
  const BodyProgress* body_progress_;
  std::int64_t* content_length_;
  std::chrono::milliseconds stall_limit_;
  std::int64_t crawl_floor_;
  std::chrono::milliseconds crawl_window_;
  std::size_t max_text_;

  std::optional<Clock::time_point> ready_;  // connection made (or reused), request going out
  Clock::time_point last_byte_;
  // Bytes received by then (headers and body), about once a second, back to
  // one sample older than the crawl window.
  std::deque<std::pair<Clock::time_point, std::int64_t>> pace_;
  std::int64_t received_ = 0;

  std::string status_line_;
  int status_code_ = 0;
  bool in_headers_ = false;      // between a status line and its blank line
  bool headers_complete_ = false;
  bool has_location_ = false;
  bool line_too_long_ = false;
  std::int64_t header_bytes_ = 0;
  bool error_reply_ = false;
  std::int64_t body_bytes_ = 0;
  std::int64_t reply_body_bytes_ = 0;
  std::int64_t reported_bytes_ = 0;
  std::string error_body_;
  HttpError::Headers headers_;  // the last reply's, names in lower case

  std::function<bool()> stopped_;
  std::function<void(int, const HttpError::Headers&)> on_reply_;

  std::optional<std::string> abort_text_;
  std::exception_ptr callback_exception_;
};

}  // namespace pixhoard
