// An error reply's headers stay with the error: a rate limit's Retry-After, the
// content type that tells a JSON refusal from an HTML page.

#include <gtest/gtest.h>

#include "http_test_support.h"

namespace pixhoard {
namespace {

using namespace http_test;
using fake::Behaviour;

class HttpErrorHeadersTest : public ServiceFixture {};

TEST_F(HttpErrorHeadersTest, TheErrorRepliesHeadersByLowerCaseName) {
  service.on_path("/limited", {Behaviour::Kind::Reply, 429,
                               {{"Retry-After", " 7 "}, {"Content-Type", "application/json"},
                                {"X-Twice", "first"}, {"x-twice", "second"}},
                               R"({"Code":429})"});
  try {
    client.fetch_text(secure("/limited"));
    FAIL() << "no error";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status_code(), 429);
    EXPECT_EQ(error.header("retry-after"), "7");
    EXPECT_EQ(error.header("content-type"), "application/json");
    EXPECT_EQ(error.header("x-twice"), "first");
    EXPECT_EQ(error.header("x-missing"), "");
  }
}

// A request that got no reply has no headers to give.
TEST_F(HttpErrorHeadersTest, AnErrorWithoutAReplyHasNone) {
  try {
    client.fetch_text("https://127.0.0.1:" + std::to_string(closed_port()) + "/x");
    FAIL() << "no error";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status_code(), 0);
    EXPECT_EQ(error.header("content-type"), "");
  }
}

}  // namespace
}  // namespace pixhoard
