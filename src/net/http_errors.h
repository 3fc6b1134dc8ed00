#pragma once
// The texts a user reads when a request fails, next to the conditions that
// cause them.

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pixhoard::http_text {

inline constexpr const char* kIOHandlerNotValid = "IOHandler value is not valid";
inline constexpr const char* kConnectionClosed = "Connection Closed Gracefully.";
inline constexpr const char* kSslConnect = "Error connecting with SSL.";
inline constexpr const char* kSslLibrary = "Could not load SSL library.";
inline constexpr const char* kMaxLineLength = "Max line length exceeded.";
// The longest header line taken, and curl's own limit on a reply's headers.
inline constexpr std::int64_t kMaxHeaderLine = 16384;
inline constexpr std::int64_t kMaxHeaderBytes = 100 * 1024;

// "Socket Error # <number>" CR LF and the system's text for it.
std::string socket_error(int error_number);
// A host name that does not resolve, as the classic socket layer names it.
std::string host_not_found();
std::string cannot_write_file(int error_number);
std::string stalled(std::chrono::milliseconds limit);
// A transfer slower than `floor` bytes a second over `window`: a stall too.
std::string crawling(std::int64_t floor, std::chrono::milliseconds window);
// 1234567 -> "1,234,567".
std::string grouped(std::int64_t number);

// What a transfer cut short or refused for its headers did, in words, for a
// request that asks for them (RequestOptions::plain_faults).
struct TransportFault {
  enum class Kind {
    ClosedBeforeReply,   // the connection closed before any byte of a reply
    ClosedInHeaders,     // ... in the middle of the reply's headers
    ClosedInBody,        // ... before the body was whole
    HeadersTooLarge,     // the headers all together beyond curl's limit
    HeaderLineTooLong,   // one header line beyond ours
  };
  Kind kind = Kind::ClosedBeforeReply;
  std::string host;
  std::int64_t received = 0;  // body bytes that came
  std::int64_t expected = -1; // the body's declared length; -1 when not declared
};
std::string plain_fault_text(const TransportFault& fault);
std::string connect_timed_out(std::chrono::milliseconds limit);
// A reply to be read as text that is longer than `limit` bytes.
std::string reply_too_large(std::size_t limit);
// A proxy port that no connection can be made to: outside 1 to 65535.
std::string bad_proxy_port(long long port);
// "60 seconds", "1 second", "1.5 seconds".
std::string seconds(std::chrono::milliseconds duration);

// The text for a transfer that curl ended with `code`: the fixed first line for
// the condition, then curl's own detail on a second line when it gave one.
// `os_errno` is CURLINFO_OS_ERRNO.
std::string for_curl_code(CURLcode code, long os_errno, const std::string& detail,
                          std::chrono::milliseconds connect_limit);

}  // namespace pixhoard::http_text
