/*
 * Builds the texts a user reads when a request fails: fixed messages, socket errors with the
 * system's text, time limits written in seconds, and sizes in KiB, MiB or comma-grouped digits.
 * for_curl_code maps a curl result code to a fixed first line for its condition. with_detail then
 * appends curl's own detail on a second line. plain_fault_text words a cut-short transfer or
 * oversized headers with the host and byte counts. Every function is stateless and builds a new
 * string from its arguments alone.
 */
#include "net/http_errors.h"

#include <system_error>

namespace pixhoard::http_text {
namespace {

// An empty detail returns the text alone, so no trailing newline is left behind.
std::string with_detail(const std::string& text, const std::string& detail) {
  return detail.empty() ? text : text + "\n" + detail;
}

std::string system_text(int error_number) {
  return std::system_category().message(error_number);
}

// A connection that failed without a reason from the system.
constexpr const char* kConnectionFailed = "Socket Error # 0\r\nConnection failed.";

}  // namespace

std::string socket_error(int error_number) {
  return "Socket Error # " + std::to_string(error_number) + "\r\n" + system_text(error_number);
}

std::string host_not_found() { return "Socket Error # 11001\r\nHost not found."; }

std::string cannot_write_file(int error_number) {
  return "Cannot write the file: " + system_text(error_number);
}

std::string seconds(std::chrono::milliseconds duration) {
  const long long ms = duration.count();
  // Only exactly 1000 ms is singular; 1500 ms goes on to read "1.5 seconds".
  if (ms == 1000) return "1 second";
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " seconds";
  std::string fraction = std::to_string(ms % 1000);
  // to_string drops leading zeros, so the remainder is padded back to three digits: 2050 ms gives
  // "50", padded to "050", trailing zero stripped to "05", giving "2.05 seconds".
  fraction.insert(0, 3 - fraction.size(), '0');
  while (fraction.back() == '0') fraction.pop_back();
  return std::to_string(ms / 1000) + "." + fraction + " seconds";
}

std::string stalled(std::chrono::milliseconds limit) {
  return "Read timed out: the server sent nothing for " + seconds(limit) + ".";
}

std::string crawling(std::int64_t floor, std::chrono::milliseconds window) {
  // A floor that is a whole number of KiB reads in KiB (1024 gives "1 KiB"); any other floor reads
  // in bytes (1000 gives "1000 bytes").
  const std::string rate = floor % 1024 == 0 ? std::to_string(floor / 1024) + " KiB"
                                             : std::to_string(floor) + " bytes";
  return "Read timed out: the server sent less than " + rate + " a second over " +
         seconds(window) + ".";
}

std::string grouped(std::int64_t number) {
  const std::string digits = std::to_string(number);
  const std::size_t sign = number < 0 ? 1 : 0;
  std::string text = digits.substr(0, sign);
  for (std::size_t at = sign; at < digits.size(); ++at) {
    // A comma goes before each digit that starts a remaining group of three, never before the
    // first digit: for "1234567" (7 digits) commas precede positions 1 and 4, giving "1,234,567";
    // for "-1234" the sign is skipped, giving "-1,234".
    if (at > sign && (digits.size() - at) % 3 == 0) text += ',';
    text += digits[at];
  }
  return text;
}

std::string plain_fault_text(const TransportFault& fault) {
  // A fault without a host still reads as a full sentence.
  const std::string host = fault.host.empty() ? "the server" : fault.host;
  switch (fault.kind) {
    case TransportFault::Kind::ClosedBeforeReply:
      return "The connection to " + host + " closed before any reply came.";
    case TransportFault::Kind::ClosedInHeaders:
      return "The connection to " + host + " closed in the middle of the reply's headers.";
    case TransportFault::Kind::ClosedInBody:
      // expected is -1 when the reply declared no length, so only the received count can be given.
      if (fault.expected >= 0) {
        return "The connection to " + host + " closed before the reply was complete (" +
               grouped(fault.received) + " of " + grouped(fault.expected) + " bytes).";
      }
      return "The connection to " + host + " closed before the reply was complete (" +
             grouped(fault.received) + " bytes came).";
    case TransportFault::Kind::HeadersTooLarge:
      // kMaxHeaderBytes is 100 KiB and kMaxHeaderLine 16 KiB, so both divide evenly.
      return "The reply's headers from " + host + " were larger than " +
             grouped(kMaxHeaderBytes / 1024) + " KiB.";
    case TransportFault::Kind::HeaderLineTooLong:
      return "A header line of the reply from " + host + " was longer than " +
             grouped(kMaxHeaderLine / 1024) + " KiB.";
  }
  // Reached only when kind holds a value outside the enumerators.
  return kConnectionClosed;
}

std::string connect_timed_out(std::chrono::milliseconds limit) {
  return "Connection timed out: no connection within " + seconds(limit) + ".";
}

std::string reply_too_large(std::size_t limit) {
  // The limit > 0 test keeps a zero limit from reading "0 MiB"; the default 32 << 20 reads "32
  // MiB".
  if (limit % (1u << 20) == 0 && limit > 0) {
    return "Reply too large: more than " + std::to_string(limit >> 20) + " MiB.";
  }
  return "Reply too large: more than " + std::to_string(limit) + " bytes.";
}

std::string bad_proxy_port(long long port) {
  return with_detail(kConnectionFailed, "The proxy port " + std::to_string(port) +
                                            " is not a port number from 1 to 65535.");
}

std::string for_curl_code(CURLcode code, long os_errno, const std::string& detail,
                          std::chrono::milliseconds connect_limit) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return with_detail(host_not_found(), detail);
    case CURLE_COULDNT_CONNECT:
      // A nonzero CURLINFO_OS_ERRNO names the system's reason; without one the generic
      // connection-failed text is used.
      if (os_errno != 0) return with_detail(socket_error(static_cast<int>(os_errno)), detail);
      return with_detail(kConnectionFailed, detail);
    case CURLE_OPERATION_TIMEDOUT:
      // The only time limit curl itself enforces here is the one on connecting.
      return with_detail(connect_timed_out(connect_limit), detail);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return with_detail(kConnectionClosed, detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return with_detail(kSslConnect, detail);
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
      return with_detail(kSslLibrary, detail);
    default:
#if LIBCURL_VERSION_NUM >= 0x080600
      // A header block beyond curl's own limit.
      if (code == CURLE_TOO_LARGE) return with_detail(kMaxLineLength, detail);
#endif
      // Any code not mapped above uses curl's own text as its first line.
      return with_detail(curl_easy_strerror(code), detail);
  }
}

}  // namespace pixhoard::http_text
