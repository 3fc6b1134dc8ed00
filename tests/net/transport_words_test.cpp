// Connections that close early and replies whose headers are too large, as
// each API tells them: the old API's requests keep their classic texts, the
// current API's (RequestOptions::plain_faults) say what happened and where.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canned_server.h"
#include "http_test_support.h"

namespace pixhoard {
namespace {

using namespace std::chrono_literals;
using http_test::first_line;

// Appends numbered padding lines, each ending in CRLF, until the text reaches at least the given
// bytes. Each line is short, so only the total is large.
std::string many_header_lines(std::size_t bytes) {
  std::string lines;
  for (int n = 0; lines.size() < bytes; ++n) lines += "X-Pad-" + std::to_string(n) + ": padding\r\n";
  return lines;
}

// Each server sends its bytes, then closes. Both fetch_text and fetch_to_stream run with
// plain_faults off and on. Only the first line is compared, because detail may follow on a second.
TEST(TransportWordsTest, EachFaultInBothWords) {
  struct Case {
    const char* name;
    std::string answer;  // the server's bytes, then it closes the connection
    const char* classic;
    const char* plain;   // "HOST" stands for the server's address
  };
  // The chunked case sends one chunk of hex 10, 16 bytes, and no final zero chunk, hence "16 bytes
  // came". The 20,000-byte line exceeds the 16 KiB line limit but stays well under the 100 KiB
  // total.
  const std::vector<Case> cases = {
      {"body shorter than its length",
       "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(1234, 'x'),
       "Connection Closed Gracefully.",
       "The connection to HOST closed before the reply was complete (1,234 of 5,000 bytes)."},
      {"chunked body cut off",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n0123456789abcdef\r\n",
       "Connection Closed Gracefully.",
       "The connection to HOST closed before the reply was complete (16 bytes came)."},
      {"closed in the headers", "HTTP/1.1 200 OK\r\nContent-Ty", "Connection Closed Gracefully.",
       "The connection to HOST closed in the middle of the reply's headers."},
      {"closed before any reply", "", "Connection Closed Gracefully.",
       "The connection to HOST closed before any reply came."},
      {"a megabyte of headers", "HTTP/1.1 200 OK\r\n" + many_header_lines(1u << 20) + "\r\n",
       "Connection Closed Gracefully.", "The reply's headers from HOST were larger than 100 KiB."},
      {"one header line too long",
       "HTTP/1.1 200 OK\r\nX-Long: " + std::string(20'000, 'a') + "\r\n\r\n",
       "Max line length exceeded.", "A header line of the reply from HOST was longer than 16 KiB."},
  };
  HttpClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CannedServer server(c.answer);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/photo.jpg";
    std::string plain = c.plain;
    // Only the first HOST is replaced, and each plain text holds exactly one.
    plain.replace(plain.find("HOST"), 4, "127.0.0.1");
    for (const bool words : {false, true}) {
      SCOPED_TRACE(words ? "current API" : "old API");
      RequestOptions options;
      options.plain_faults = words;
      const std::string text = http_test::error_of([&] { client.fetch_text(url, options); });
      EXPECT_EQ(first_line(text), words ? plain : std::string(c.classic));
      http_test::TempFile file;
      const std::string to_file =
          http_test::error_of([&] { client.fetch_to_stream(url, file.file, std::nullopt, options); });
      EXPECT_EQ(first_line(to_file), words ? plain : std::string(c.classic));
    }
  }
}

// A body that matches its Content-Length comes back as the result, even with plain_faults on.
TEST(TransportWordsTest, AWholeReplyIsNoFault) {
  CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
  RequestOptions options;
  options.plain_faults = true;
  HttpClient client;
  EXPECT_EQ(client.fetch_text("http://127.0.0.1:" + std::to_string(server.port()) + "/", options),
            "hello");
}

}  // namespace
}  // namespace pixhoard
