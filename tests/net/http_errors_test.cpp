// The texts a user reads for the failures that loopback tests cannot provoke
// (a host that does not resolve, a connection that never completes).

#include "net/http_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

namespace pixhoard {
namespace {

using namespace std::chrono_literals;

TEST(HttpErrorTexts, CurlCodesMapToTheTextsUsersKnow) {
  struct Case {
    CURLcode code;
    long os_errno;
    std::string detail;
    std::string text;
  };
  // os_errno matters only for the connect case. A non-empty detail is added after a newline, and
  // the timeout text uses the 30 seconds passed in.
  const std::vector<Case> cases = {
      {CURLE_COULDNT_RESOLVE_HOST, 0, "Could not resolve host: x.invalid",
       "Socket Error # 11001\r\nHost not found.\nCould not resolve host: x.invalid"},
      {CURLE_COULDNT_RESOLVE_PROXY, 0, "", "Socket Error # 11001\r\nHost not found."},
      {CURLE_COULDNT_CONNECT, ENETUNREACH, "", "Socket Error # 101\r\nNetwork is unreachable"},
      {CURLE_OPERATION_TIMEDOUT, 0, "", "Connection timed out: no connection within 30 seconds."},
      {CURLE_GOT_NOTHING, 0, "Empty reply from server",
       "Connection Closed Gracefully.\nEmpty reply from server"},
      {CURLE_SEND_ERROR, 0, "", "Connection Closed Gracefully."},
      {CURLE_PEER_FAILED_VERIFICATION, 0, "", "Error connecting with SSL."},
      {CURLE_SSL_CONNECT_ERROR, 0, "", "Error connecting with SSL."},
      {CURLE_SSL_CACERT_BADFILE, 0, "", "Could not load SSL library."},
      {CURLE_SSL_ENGINE_INITFAILED, 0, "", "Could not load SSL library."},
      {CURLE_URL_MALFORMAT, 0, "", "URL using bad/illegal format or missing URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    // The int cast lets the trace show the code as a number.
    EXPECT_EQ(http_text::for_curl_code(c.code, c.os_errno, c.detail, 30s), c.text);
  }
}

TEST(HttpErrorTexts, LimitsAreWrittenInSeconds) {
  // One second is written in the singular.
  EXPECT_EQ(http_text::stalled(60s), "Read timed out: the server sent nothing for 60 seconds.");
  EXPECT_EQ(http_text::connect_timed_out(1s), "Connection timed out: no connection within 1 second.");
  // Fractions drop trailing zeros: 1500 ms is "1.5" and 250 ms is "0.25".
  EXPECT_EQ(http_text::seconds(1500ms), "1.5 seconds");
  EXPECT_EQ(http_text::seconds(250ms), "0.25 seconds");
  // A floor of 1024 bytes is written as "1 KiB".
  EXPECT_EQ(http_text::crawling(1024, 60s),
            "Read timed out: the server sent less than 1 KiB a second over 60 seconds.");
}

TEST(HttpErrorTexts, ByteCountsAreGroupedByThousands) {
  // A comma goes every three digits from the right. The sign stays in front, and even the largest
  // int64 value is grouped.
  const std::vector<std::pair<std::int64_t, const char*>> cases = {
      {0, "0"},         {999, "999"},           {1000, "1,000"},
      {1234, "1,234"},  {100000, "100,000"},    {1234567, "1,234,567"},
      {-1234, "-1,234"}, {9223372036854775807LL, "9,223,372,036,854,775,807"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(http_text::grouped(number), text);
}

}  // namespace
}  // namespace pixhoard
