// A transfer that trickles is a stall too: under the floor, averaged over the
// window, it ends with the crawl's reason; a steady pace above the floor does not.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "http_test_support.h"
#include "service/service_config.h"

namespace pixhoard {
namespace {

using namespace std::chrono_literals;
using namespace http_test;
using fake::Behaviour;

class CrawlFloorTest : public ServiceFixture {};

TEST_F(CrawlFloorTest, UnderTheFloorOverTheWindowIsAStall) {
  struct Case {
    const char* name;
    std::size_t bytes_per_second;
    std::size_t body_size;
    std::int64_t floor;
    const char* error;  // nullptr: the whole body arrives
    bool heard = false;  // a progress handler hears each read of the body
  };
  const std::vector<Case> cases = {
      {"trickle", 200, 20'000, 1024,
       "Read timed out: the server sent less than 1 KiB a second over 2 seconds."},
      {"trickle, floor in bytes", 200, 20'000, 1000,
       "Read timed out: the server sent less than 1000 bytes a second over 2 seconds."},
      {"steady above the floor", 40'000, 120'000, 1024, nullptr},
      {"floor turned off", 500, 1'500, 0, nullptr},
      // Each byte a read of its own, each read reported: the reports must not
      // start the average afresh (30 bytes: a test that fails ends in 30 s).
      {"a byte a second, its progress heard", 1, 30, 1024,
       "Read timed out: the server sent less than 1 KiB a second over 2 seconds.", true},
      {"steady above the floor, its progress heard", 40'000, 120'000, 1024, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.clear_behaviours();
    const std::string body = binary_body(c.body_size);
    Behaviour slow{Behaviour::Kind::Slow};
    slow.body = body;
    slow.bytes_per_second = c.bytes_per_second;
    service.on_path("/slow.jpg", slow);
    HttpLimits limits{5000ms, 5000ms};
    limits.crawl_floor = c.floor;
    limits.crawl_window = 2000ms;
    HttpClient client(HttpClient::Options{fake::TestCertificates::get().ca_file, limits});
    std::int64_t heard = 0;
    if (c.heard) client.on_body_progress = [&heard](std::int64_t bytes) { heard = bytes; };
    TempFile file;
    const auto start = std::chrono::steady_clock::now();
    const std::string text = error_of([&] { client.fetch_to_stream(plain("/slow.jpg"), file.file); });
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string got = file.contents();
    if (c.error == nullptr) {
      EXPECT_EQ(text, "(no error)");
      EXPECT_TRUE(got == body) << got.size() << " of " << body.size() << " bytes";
    } else {
      EXPECT_EQ(first_line(text), c.error);
      // Given up after the window, long before the whole would have come,
      // keeping what did come for a later resume.
      EXPECT_GE(took, 2000ms);
      EXPECT_LT(took, 30s);
      EXPECT_LT(got.size(), body.size());
      EXPECT_TRUE(got == body.substr(0, got.size()));
    }
    if (c.heard) {
      EXPECT_GT(heard, 0);
    }
  }
}

TEST_F(CrawlFloorTest, TheFloorIsAKibibyteASecondOverAMinute) {
  EXPECT_EQ(HttpLimits{}.crawl_floor, 1024);
  EXPECT_EQ(HttpLimits{}.crawl_window, 60'000ms);
  EXPECT_EQ(HttpLimits{}.stall, 60'000ms);
  // What both front ends hand their client.
  EXPECT_EQ(ServiceConfig{}.limits.crawl_floor, 1024);
  EXPECT_EQ(ServiceConfig{}.limits.crawl_window, 60'000ms);
}

}  // namespace
}  // namespace pixhoard
