// The HTTP client against the local fake service: endpoints, status errors,
// TLS trust, cookies, threads, progress and writing into a file.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "http_test_support.h"

namespace pixhoard {
namespace {

using namespace std::chrono_literals;
using namespace http_test;
using fake::Behaviour;

// Each test sets its own paths on the fixture's fake service and talks to it through the fixture's
// shared client.
class HttpClientTest : public ServiceFixture {};

TEST_F(HttpClientTest, EachEndpointReachesItsSideWithTheFixedHeaders) {
  // The reply's body carries a CR LF, which the client must hand back untouched.
  service.on_path("/side", {Behaviour::Kind::Reply, 200, {}, "side\r\nbytes\0"});
  struct Case {
    bool secure;
    Transport transport;
    const char* side;
  };
  // The third case sets the TLS transport for an http URL, and the request still reaches the plain
  // side. The transport setting never turns an http URL into https.
  for (const Case& c : {Case{true, Transport::Tls, "https"}, Case{false, Transport::Plain, "http"},
                        Case{false, Transport::Tls, "http"}}) {
    SCOPED_TRACE(std::string(c.side) + (c.transport == Transport::Tls ? " tls" : " plain"));
    // Cleared per case so that exactly one request is seen each time.
    service.clear_requests();
    client.set_transport(c.transport);
    EXPECT_EQ(client.fetch_text(c.secure ? secure("/side") : plain("/side")), "side\r\nbytes");
    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].scheme, c.side);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].header("accept"), "text/html, */*");
    EXPECT_EQ(seen[0].header("user-agent"), "Mozilla/3.0 (compatible; Indy Library)");
    // None of these headers may be sent. With no cookie set yet, the cookie header is absent too.
    for (const char* absent : {"accept-encoding", "expect", "proxy-authorization", "cookie"}) {
      EXPECT_EQ(seen[0].headers.count(absent), 0u) << absent;
    }
  }
}

TEST_F(HttpClientTest, UrlGoesOutWithBackslashesTurnedSpacesEncodedAndNoFragment) {
  service.on_path("/a/b c.txt", {Behaviour::Kind::Reply, 200, {}, "ok"});
  client.set_transport(Transport::Plain);
  // The backslash becomes a slash, the space goes out as %20, the query stays and the fragment is
  // never sent.
  EXPECT_EQ(client.fetch_text(plain("/a\\b c.txt?x=1#part")), "ok");
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0].target, "/a/b%20c.txt?x=1");
}

TEST_F(HttpClientTest, StatusOutsideSuccessOrLocationIsAnErrorWithItsStatusLine) {
  struct Case {
    int status;
    std::multimap<std::string, std::string> headers;
    const char* status_line;
  };
  const std::string elsewhere = plain("/elsewhere");
  // A 3xx reply is reported, not followed, whether its Location is absolute or relative. A
  // Location header makes even a 200 an error.
  const std::vector<Case> cases = {
      {302, {{"Location", elsewhere}}, "HTTP/1.1 302 Found"},
      {301, {{"Location", "/elsewhere"}}, "HTTP/1.1 301 Moved Permanently"},
      {200, {{"Location", elsewhere}}, "HTTP/1.1 200 OK"},
      {404, {}, "HTTP/1.1 404 Not Found"},
      {500, {}, "HTTP/1.1 500 Internal Server Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status_line);
    service.clear_behaviours();
    service.clear_requests();
    service.on_path("/status", {Behaviour::Kind::Reply, c.status, c.headers, "<p>why</p>"});
    try {
      client.fetch_text(secure("/status"));
      ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
      EXPECT_EQ(std::string(error.what()), c.status_line);
      EXPECT_EQ(error.status_code(), c.status);
      EXPECT_EQ(error.body(), "<p>why</p>");
    }
    // A single request per case proves that no redirect was followed.
    EXPECT_EQ(service.requests().size(), 1u) << "a redirect was followed";
  }
}

TEST_F(HttpClientTest, KeptErrorBodyIsCappedAndStillCountedAsWork) {
  // The body is 204,800 bytes. The error keeps only the first 65,536, yet progress still reports
  // every byte read.
  const std::string big(200 * 1024, 'e');
  service.on_path("/big-error", {Behaviour::Kind::Reply, 503, {}, big});
  std::int64_t last = 0;
  client.on_body_progress = [&](std::int64_t count) { last = count; };
  try {
    client.fetch_text(secure("/big-error"));
    ADD_FAILURE() << "no error";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.body(), big.substr(0, 64 * 1024));
  }
  EXPECT_EQ(last, static_cast<std::int64_t>(big.size()));
}

TEST(HttpClientTls, ServerCertificateMustChainToTheTrustedCa) {
  // A service whose certificate does not chain to the test CA.
  fake::FakeService stranger(fake::TestCertificates::untrusted());
  struct Case {
    std::string ca_file;
    std::string url;
    const char* text;
  };
  fake::FakeService trusted(fake::TestCertificates::get());
  // The first case trusts the right CA but meets the stranger. An empty CA file falls back to the
  // system store, which does not hold the test CA. A missing CA file fails as a library-load
  // error, not as a trust error.
  const std::vector<Case> cases = {
      {fake::TestCertificates::get().ca_file, stranger.https_base() + "/x",
       "Error connecting with SSL."},
      {"", trusted.https_base() + "/x", "Error connecting with SSL."},  // system store
      {"/nonexistent/ca.pem", trusted.https_base() + "/x", "Could not load SSL library."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " trusting " + c.ca_file);
    HttpClient client(HttpClient::Options{c.ca_file, {}});
    client.set_transport(Transport::Tls);
    EXPECT_EQ(first_line(error_of([&] { client.fetch_text(c.url); })), c.text);
  }
  // Neither service logs a request, because each failure happens before any HTTP request is sent.
  EXPECT_TRUE(stranger.requests().empty());
  EXPECT_TRUE(trusted.requests().empty());
}

TEST_F(HttpClientTest, CookieFromOneReplyGoesBackFromEveryThread) {
  service.on_path("/set", {Behaviour::Kind::Reply, 200, {{"Set-Cookie", "sid=abc123; Path=/"}}, ""});
  service.on_path("/check", {Behaviour::Kind::Reply, 200, {}, "ok"});
  client.fetch_text(secure("/set"));
  client.fetch_text(secure("/check"));
  // A second thread gets the cookie set on the first. The get() waits for it, so both /check
  // requests are logged before they are read.
  std::async(std::launch::async, [&] {
    client.fetch_text(secure("/check"));
    client.release_calling_thread();
  }).get();
  const auto checks = service.requests_for("/check");
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].header("cookie"), "sid=abc123");
  EXPECT_EQ(checks[1].header("cookie"), "sid=abc123");
}

TEST_F(HttpClientTest, TwoThreadsMayRequestAtOnce) {
  service.on_path("/set", {Behaviour::Kind::Reply, 200, {{"Set-Cookie", "sid=both; Path=/"}}, ""});
  service.on_path("/n", {Behaviour::Kind::Reply, 200, {}, binary_body(20'000)});
  client.fetch_text(secure("/set"));
  // Each thread makes 15 requests, one thread over TLS and one plain, 30 in all. Each thread
  // releases its own connection when done.
  auto run = [&](bool tls) {
    int good = 0;
    for (int i = 0; i < 15; ++i) {
      if (client.fetch_text(tls ? secure("/n") : plain("/n")).size() == 20'000) ++good;
    }
    client.release_calling_thread();
    return good;
  };
  auto first = std::async(std::launch::async, run, true);
  auto second = std::async(std::launch::async, run, false);
  EXPECT_EQ(first.get() + second.get(), 30);
  const auto seen = service.requests_for("/n");
  ASSERT_EQ(seen.size(), 30u);
  // The cookie set once before the threads start goes out on all 30 requests.
  for (const auto& request : seen) EXPECT_EQ(request.header("cookie"), "sid=both");
}

TEST_F(HttpClientTest, EachThreadKeepsItsConnectionUntilReleased) {
  service.on_path("/k", {Behaviour::Kind::Reply, 200, {}, "k"});
  client.set_transport(Transport::Plain);
  // Two fetches on one thread reuse one connection, so only one is accepted.
  client.fetch_text(plain("/k"));
  client.fetch_text(plain("/k"));
  EXPECT_EQ(service.connections_accepted("http"), 1);
  // A new thread opens its own connection. The thread ends without releasing it.
  std::async(std::launch::async, [&] { client.fetch_text(plain("/k")); }).get();
  EXPECT_EQ(service.connections_accepted("http"), 2);
  // Releasing drops only the calling thread's connection, so the next fetch here is the third one
  // accepted.
  client.release_calling_thread();
  client.fetch_text(plain("/k"));
  EXPECT_EQ(service.connections_accepted("http"), 3);
}

TEST_F(HttpClientTest, ProgressFollowsTheBodyAndItsDeclaredLength) {
  const std::string body = binary_body(300'000);
  struct Case {
    const char* name;
    Behaviour behaviour;
    std::int64_t length;  // content_length() while the body arrives
    bool events;
  };
  // A declared length gives 300,000. An empty body gives no events and a length of 0. Chunking
  // gives -1. The 404 body is still counted, with its length of 4. An unparseable Content-Length
  // gives -1 and no events.
  const std::vector<Case> cases = {
      {"declared", {Behaviour::Kind::Reply, 200, {}, body}, 300'000, true},
      {"empty", {Behaviour::Kind::Reply, 200, {}, ""}, 0, false},
      {"chunked", {Behaviour::Kind::Chunked, 200, {}, body, 70'000}, -1, true},
      {"error body", {Behaviour::Kind::Reply, 404, {}, "gone"}, 4, true},
      {"bad length", {Behaviour::Kind::Reply, 200, {{"Content-Length", "12abc"}}, ""}, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.clear_behaviours();
    service.on_path("/body", c.behaviour);
    std::vector<std::int64_t> counts;
    std::vector<std::int64_t> lengths;
    const auto caller = std::this_thread::get_id();
    // The handler must run on the calling thread, and content_length() is read there while the
    // body arrives.
    client.on_body_progress = [&](std::int64_t count) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      counts.push_back(count);
      lengths.push_back(HttpClient::content_length());
    };
    // The 404 case throws. It is swallowed so that its progress can still be checked.
    try {
      client.fetch_text(plain("/body"));
    } catch (const HttpError&) {
    }
    if (!c.events) {
      EXPECT_TRUE(counts.empty());
      EXPECT_EQ(HttpClient::content_length(), c.length);
      continue;
    }
    ASSERT_FALSE(counts.empty());
    // The last count is the whole body, and the counts never go down.
    EXPECT_EQ(counts.back(), static_cast<std::int64_t>(c.behaviour.body.size()));
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    for (std::int64_t length : lengths) EXPECT_EQ(length, c.length);
  }
}

TEST_F(HttpClientTest, ContentLengthIsPerThreadAndStartsAgainWithEachRequest) {
  service.on_path("/ten", {Behaviour::Kind::Reply, 200, {}, "0123456789"});
  client.set_transport(Transport::Plain);
  client.fetch_text(plain("/ten"));
  EXPECT_EQ(HttpClient::content_length(), 10);
  // A thread that has made no request reads -1.
  EXPECT_EQ(std::async(std::launch::async, [] { return HttpClient::content_length(); }).get(), -1);
  // A refused connection starts the value afresh at -1 on this thread.
  error_of([&] { client.fetch_text("http://127.0.0.1:" + std::to_string(closed_port()) + "/"); });
  EXPECT_EQ(HttpClient::content_length(), -1);
}

TEST_F(HttpClientTest, FetchToStreamWritesTheBodyAfterWhatTheFileHolds) {
  const std::string body = binary_body(1'000'000);
  service.on_path("/photo.jpg", {Behaviour::Kind::Reply, 200, {}, body});
  service.on_path("/missing.jpg", {Behaviour::Kind::Reply, 404, {}, "not here"});
  TempFile good;
  std::fputs("head:", good.file);
  // The body is written after the five bytes the file already held.
  client.fetch_to_stream(plain("/photo.jpg"), good.file, Transport::Plain);
  EXPECT_TRUE(good.contents() == "head:" + body);

  TempFile bad;
  std::fputs("head:", bad.file);
  // A 404 writes none of its body into the file.
  EXPECT_EQ(error_of([&] { client.fetch_to_stream(plain("/missing.jpg"), bad.file); }),
            "HTTP/1.1 404 Not Found");
  EXPECT_EQ(bad.contents(), "head:");
}

TEST_F(HttpClientTest, HttpsUrlNeedsTheTlsTransport) {
  service.on_path("/x", {Behaviour::Kind::Reply, 200, {}, "x"});
  client.set_transport(Transport::Plain);
  // The https URL is refused before any request goes out.
  EXPECT_EQ(error_of([&] { client.fetch_text(secure("/x")); }), "IOHandler value is not valid");
  // The scheme is matched without regard to case.
  EXPECT_EQ(error_of([&] { client.fetch_text("HTTPS://127.0.0.1:1/x"); }),
            "IOHandler value is not valid");
  TempFile file;
  client.set_transport(Transport::Tls);
  // A transport passed to fetch_to_stream overrides the client's own setting, both here and below.
  EXPECT_EQ(error_of([&] { client.fetch_to_stream(secure("/x"), file.file, Transport::Plain); }),
            "IOHandler value is not valid");
  EXPECT_TRUE(service.requests().empty());
  client.set_transport(Transport::Plain);
  client.fetch_to_stream(secure("/x"), file.file, Transport::Tls);
  EXPECT_EQ(file.contents(), "x");
}

TEST_F(HttpClientTest, ExceptionFromBodyProgressReachesTheCaller) {
  service.on_path("/w", {Behaviour::Kind::Reply, 200, {}, "work"});
  // The handler's exception reaches the caller with its own type and message, and is not wrapped
  // as an HttpError.
  client.on_body_progress = [](std::int64_t) { throw std::logic_error("stop here"); };
  EXPECT_THROW(
      {
        try {
          client.fetch_text(plain("/w"));
        } catch (const std::logic_error& error) {
          EXPECT_STREQ(error.what(), "stop here");
          throw;
        }
      },
      std::logic_error);
}

}  // namespace
}  // namespace pixhoard
