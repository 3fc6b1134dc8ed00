#include "net/http_exchange.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <strings.h>

#include "net/http_errors.h"

namespace pixhoard {
namespace {

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

bool name_is(std::string_view line, std::string_view name) {
  return line.size() > name.size() && line[name.size()] == ':' &&
         strncasecmp(line.data(), name.data(), name.size()) == 0;
}

std::int64_t parse_length(const std::string& value) {
  std::int64_t length = -1;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, length);
  if (value.empty() || ec != std::errc() || ptr != end || length < 0) return -1;
  return length;
}

// Runs a callback's work so that no exception (out of memory, say) crosses
// curl's C frames: it is kept in `kept`, curl is told to stop (0 bytes taken),
// and the caller rethrows it once curl has returned.
template <typename Work>
std::size_t keeping_exception(std::exception_ptr& kept, Work work) {
  try {
    return work();
  } catch (...) {
    kept = std::current_exception();
    return 0;
  }
}

int parse_status_code(const std::string& status_line) {
  // "HTTP/1.1 404 Not Found"
  const auto space = status_line.find(' ');
  if (space == std::string::npos) return 0;
  int code = 0;
  const char* begin = status_line.data() + space + 1;
  std::from_chars(begin, status_line.data() + status_line.size(), code);
  return code;
}

}  // namespace

HttpExchange::HttpExchange(std::string* text, std::FILE* stream, const BodyProgress* body_progress,
                           std::int64_t* content_length, const HttpLimits& limits)
    : text_(text),
      stream_(stream),
      body_progress_(body_progress),
      content_length_(content_length),
      stall_limit_(limits.stall),
      crawl_floor_(limits.crawl_floor),
      crawl_window_(limits.crawl_window),
      max_text_(limits.text_reply),
      last_byte_(Clock::now()) {
  *content_length_ = -1;
}

void HttpExchange::attach(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpExchange::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpExchange::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpExchange::on_progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &HttpExchange::on_ready);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
}

std::size_t HttpExchange::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  auto* exchange = static_cast<HttpExchange*>(self);
  const std::size_t bytes = size * count;
  return keeping_exception(exchange->callback_exception_, [&]() -> std::size_t {
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return exchange->header_line(line) ? bytes : 0;
  });
}

// Each reply (a 100 interim one, a proxy's answer to CONNECT, the final one)
// starts with its status line and ends with a blank line; the last one seen
// is the one that counts.
bool HttpExchange::header_line(const std::string& line) {
  last_byte_ = Clock::now();
  received_ += static_cast<std::int64_t>(line.size()) + 2;
  header_bytes_ += static_cast<std::int64_t>(line.size()) + 2;
  if (line.size() > kMaxLineLength) {
    abort_text_ = http_text::kMaxLineLength;
    line_too_long_ = true;
    return false;
  }
  if (!in_headers_ && line.rfind("HTTP/", 0) == 0) {
    header_bytes_ = static_cast<std::int64_t>(line.size()) + 2;
    reply_body_bytes_ = 0;
    status_line_ = line;
    status_code_ = parse_status_code(line);
    in_headers_ = true;
    headers_complete_ = false;
    has_location_ = false;
    error_reply_ = false;
    error_body_.clear();  // a redirect's own body, when the client follows it
    headers_.clear();
    *content_length_ = -1;
    return true;
  }
  if (!in_headers_) return true;  // trailers of a chunked body
  if (line.empty()) {
    in_headers_ = false;
    headers_complete_ = true;
    // Decided before any body byte arrives, so an error reply never reaches the file.
    error_reply_ = status_code_ < 200 || status_code_ > 299 || has_location_;
    if (!error_reply_ && on_reply_) on_reply_(status_code_, headers_);
    return true;
  }
  // Kept for the error's reader (e.g. a rate limit's Retry-After); curl bounds their size.
  if (const auto colon = line.find(':'); colon != std::string::npos && colon > 0) {
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    headers_.emplace_back(std::move(name), trimmed(std::string_view(line).substr(colon + 1)));
  }
  if (name_is(line, "Location")) has_location_ = true;
  if (name_is(line, "Content-Length")) {
    *content_length_ = parse_length(trimmed(std::string_view(line).substr(15)));
  }
  return true;
}

std::size_t HttpExchange::on_body(char* data, std::size_t size, std::size_t count, void* self) {
  auto* exchange = static_cast<HttpExchange*>(self);
  const std::size_t bytes = size * count;
  return keeping_exception(exchange->callback_exception_, [&]() -> std::size_t {
    return exchange->body_piece(data, bytes) ? bytes : 0;
  });
}

bool HttpExchange::body_piece(const char* data, std::size_t size) {
  last_byte_ = Clock::now();
  received_ += static_cast<std::int64_t>(size);
  if (size == 0) return true;
  if (error_reply_) {
    const std::size_t room = kMaxErrorBody - std::min(kMaxErrorBody, error_body_.size());
    error_body_.append(data, std::min(room, size));
  } else if (text_ != nullptr) {
    if (size > max_text_ - std::min(max_text_, text_->size())) {
      abort_text_ = http_text::reply_too_large(max_text_);
      return false;
    }
    text_->append(data, size);
  } else if (std::fwrite(data, 1, size, stream_) != size) {
    abort_text_ = http_text::cannot_write_file(errno);
    return false;
  }
  body_bytes_ += static_cast<std::int64_t>(size);
  reply_body_bytes_ += static_cast<std::int64_t>(size);
  return true;
}

bool HttpExchange::report_work() {
  if (body_bytes_ == reported_bytes_ || callback_exception_) return true;
  reported_bytes_ = body_bytes_;
  if (body_progress_ == nullptr || !*body_progress_) return true;
  const Clock::time_point called = Clock::now();
  // An exception must not cross curl's C frames: keep it and rethrow after.
  try {
    (*body_progress_)(body_bytes_);
  } catch (...) {
    callback_exception_ = std::current_exception();
    return false;
  }
  // The handler may wait for the window (busy with a request of its own); that
  // time is ours, not the server's silence nor its slowness, so the clocks
  // skip it. Only that time: starting them afresh at every report would let a
  // trickle, which reports at each of its bytes, never be measured at all.
  const Clock::duration spent = Clock::now() - called;
  last_byte_ += spent;
  for (auto& sample : pace_) sample.first += spent;
  return true;
}

int HttpExchange::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* exchange = static_cast<HttpExchange*>(self);
  return exchange->report_work() && exchange->still_alive() ? 0 : 1;
}

int HttpExchange::on_ready(void* self, char*, char*, int, int) {
  static_cast<HttpExchange*>(self)->ready_ = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// curl calls this at least once a second while a transfer runs, bytes or not.
// Until the connection (with TLS and any proxy tunnel) is ready the connect
// limit applies instead.
bool HttpExchange::still_alive() {
  if (stopped_ && stopped_()) {
    abort_text_ = kRequestStopped;
    return false;
  }
  if (!ready_) return true;
  const Clock::time_point quiet_since = std::max(*ready_, last_byte_);
  const Clock::time_point now = Clock::now();
  if (now - quiet_since >= stall_limit_) {
    abort_text_ = http_text::stalled(stall_limit_);
    return false;
  }
  return fast_enough(now);
}

// Averaged over the whole window, so that a pause or a slow start is not
// punished while the transfer as a whole keeps up.
bool HttpExchange::fast_enough(Clock::time_point now) {
  if (crawl_floor_ <= 0 || crawl_window_.count() <= 0) return true;
  if (pace_.empty() || now - pace_.back().first >= kPaceSampleEvery) pace_.emplace_back(now, received_);
  while (pace_.size() > 1 && pace_[1].first <= now - crawl_window_) pace_.pop_front();
  const auto [since, bytes] = pace_.front();
  if (now - since < crawl_window_) return true;
  const double seconds = std::chrono::duration<double>(now - since).count();
  if (static_cast<double>(received_ - bytes) >= static_cast<double>(crawl_floor_) * seconds) {
    return true;
  }
  abort_text_ = http_text::crawling(crawl_floor_, crawl_window_);
  return false;
}

}  // namespace pixhoard
