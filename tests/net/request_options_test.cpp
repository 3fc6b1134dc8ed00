// What one request may carry beyond its URL: extra headers for it alone, a stop
// flag that gives it up, the same through a StopScope, and its own progress.

#include <atomic>
#include <thread>

#include "http_test_support.h"

namespace pixhoard::http_test {
namespace {

class RequestOptionsTest : public ServiceFixture {
 protected:
  // A body of a megabyte that takes ten seconds to arrive.
  void serve_slowly(const std::string& path) {
    fake::Behaviour slow;
    slow.kind = fake::Behaviour::Kind::Slow;
    slow.body = binary_body(1 << 20);
    slow.bytes_per_second = slow.body.size() / 10;
    service.on_path(path, slow);
  }
};

TEST_F(RequestOptionsTest, ExtraHeadersGoWithThatRequestOnly) {
  service.on_path("/h", fake::Behaviour{});
  RequestOptions options;
  options.headers = {"Authorization: Bearer abc", "Accept: application/json"};
  client.fetch_text(plain("/h"), options);
  client.fetch_text(plain("/h"));
  TempFile file;
  client.fetch_to_stream(plain("/h"), file.file, std::nullopt, options);
  const auto requests = service.requests_for("/h");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer abc");
  EXPECT_EQ(requests[0].header("accept"), "application/json");
  EXPECT_EQ(requests[0].headers.count("accept"), 1u) << "replaces the fixed one, never doubles it";
  EXPECT_EQ(requests[1].header("authorization"), "");
  EXPECT_EQ(requests[1].header("accept"), "text/html, */*");
  EXPECT_EQ(requests[2].header("authorization"), "Bearer abc");
}

TEST_F(RequestOptionsTest, AStopGivesTheRequestUpSoon) {
  const struct {
    const char* name;
    bool scope;      // through a StopScope instead of the options
    bool to_stream;  // a file transfer instead of a text
  } cases[] = {
      {"text, options", false, false},
      {"file, options", false, true},
      {"text, scope", true, false},
      {"file, scope", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.clear_behaviours();
    serve_slowly("/slow");
    std::atomic<bool> stop{false};
    RequestOptions options;
    if (!c.scope) options.stop = &stop;
    std::thread stopper([&] {
      // Once the fake has the request: a stop before it went out proves nothing here.
      for (int i = 0; i < 1000 && service.requests_for("/slow").empty(); ++i) {
        std::this_thread::sleep_for(10ms);
      }
      stop = true;
    });
    TempFile file;
    const auto start = std::chrono::steady_clock::now();
    const std::string error = error_of([&] {
      std::optional<StopScope> scope;
      if (c.scope) scope.emplace(stop);
      if (c.to_stream) {
        client.fetch_to_stream(plain("/slow"), file.file, std::nullopt, options);
      } else {
        client.fetch_text(plain("/slow"), options);
      }
    });
    stopper.join();
    EXPECT_EQ(error, kRequestStopped);
    EXPECT_EQ(service.requests_for("/slow").size(), 1u);
    // Well short of the ten seconds the body needs.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // Stopped already: nothing goes out.
    service.clear_requests();
    const std::string again = error_of([&] {
      std::optional<StopScope> scope;
      if (c.scope) scope.emplace(stop);
      client.fetch_text(plain("/slow"), options);
    });
    EXPECT_EQ(again, kRequestStopped);
    EXPECT_TRUE(service.requests().empty());
  }
  // Outside the scope, and with the flag down, requests work again.
  service.clear_behaviours();
  service.on_path("/h", fake::Behaviour{});
  EXPECT_NO_THROW(client.fetch_text(plain("/h")));
}

TEST_F(RequestOptionsTest, ProgressOfItsOwnAfterTheClientsBodyProgress) {
  fake::Behaviour reply;
  reply.body = binary_body(300'000);
  service.on_path("/p", reply);
  std::vector<std::string> calls;
  client.on_body_progress = [&](std::int64_t bytes) { calls.push_back("work " + std::to_string(bytes)); };
  RequestOptions options;
  options.progress = [&](std::int64_t bytes) { calls.push_back("own " + std::to_string(bytes)); };
  TempFile file;
  client.fetch_to_stream(plain("/p"), file.file, std::nullopt, options);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "work 300000");
  EXPECT_EQ(calls.back(), "own 300000");
  EXPECT_EQ(file.contents(), reply.body);
}

}  // namespace
}  // namespace pixhoard::http_test

namespace pixhoard::http_test {
namespace {

fake::Behaviour moved_to(const std::string& location) {
  fake::Behaviour moved;
  moved.status = 302;
  moved.headers = {{"Location", location}};
  moved.body = "moved";
  return moved;
}

fake::Behaviour serving(const std::string& body) {
  fake::Behaviour reply;
  reply.body = body;
  return reply;
}

// A file that has moved: followed only when asked, never from HTTPS down to
// plain HTTP, and a signature in the headers goes to the URL's own host alone.
TEST_F(RequestOptionsTest, RedirectsFollowedWhenAskedAndHeadersStayWithTheirHost) {
  fake::FakeService elsewhere{fake::TestCertificates::get()};
  elsewhere.on_path("/file", serving("the file elsewhere"));
  service.on_path("/there", serving("the file here"));
  service.on_path("/here", moved_to(secure("/there")));
  service.on_path("/away", moved_to(elsewhere.https_base() + "/file"));
  service.on_path("/down", moved_to(elsewhere.http_base() + "/file"));
  RequestOptions options;
  options.headers = {"Authorization: OAuth signed"};

  const HttpError unfollowed = [&] {
    try {
      client.fetch_text(secure("/here"), options);
    } catch (const HttpError& error) {
      return error;
    }
    return HttpError("(no error)");
  }();
  EXPECT_EQ(unfollowed.status_code(), 302);
  EXPECT_TRUE(service.requests_for("/there").empty());

  options.follow_redirects = true;
  EXPECT_EQ(client.fetch_text(secure("/here"), options), "the file here");
  ASSERT_EQ(service.requests_for("/there").size(), 1u);
  EXPECT_EQ(service.requests_for("/there")[0].header("authorization"), "OAuth signed");

  TempFile file;
  client.fetch_to_stream(secure("/away"), file.file, std::nullopt, options);
  EXPECT_EQ(file.contents(), "the file elsewhere") << "the redirect's own body never reaches the file";
  ASSERT_EQ(elsewhere.requests_for("/file").size(), 1u);
  EXPECT_EQ(elsewhere.requests_for("/file")[0].header("authorization"), "");

  EXPECT_THROW(client.fetch_text(secure("/down"), options), HttpError);
  EXPECT_EQ(elsewhere.requests_for("/file").size(), 1u);
}

}  // namespace
}  // namespace pixhoard::http_test
