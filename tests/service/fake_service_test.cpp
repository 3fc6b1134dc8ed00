// The fake service itself, checked with cpp-httplib's own client and raw
// sockets on loopback: the other tests rely on what it promises.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#include "fake_service/fake_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace fake = pixhoard::fake;
using namespace std::chrono_literals;

namespace {

// Every API method is requested under this one path and chosen by the query's method parameter.
const std::string rest = "/hack/rest/1.1.1/";
// The account's API key; the same login with any other key is refused with error 18.
const std::string key = "KEY0123456789abcdefghijklmnopqrs";

// The email and password hold +, @, &, a space and %, so any encoding mistake changes them. Album
// 7's title needs XML escaping and has the category Food. Album 8 has no category and no images.
// "two b.jpg" has a space, so its URL must be encoded.
fake::Account sample_account() {
  fake::Account account{"a+b@example.test", "p&ss word+%", key, {}};
  account.albums.push_back({"7",
                            "Fish & <Chips>",
                            std::string("Food"),
                            {{"71", "one.jpg", "JPEG-ONE"}, {"72", "two b.jpg", "JPEG-TWO"}}});
  account.albums.push_back({"8", "Loose", std::nullopt, {}});
  return account;
}

// Encodes sample_account's values by hand: + as %2B, @ as %40, & as %26, a space as %20 and % as
// %25.
std::string login_query() {
  return "method=smugmug.login.withPassword&EmailAddress=a%2Bb%40example.test"
         "&Password=p%26ss%20word%2B%25&APIKey=" +
         key;
}

// Returns the text between the first `open` and the next `close`, or empty when `open` is missing.
// A missing `close` leaves end at npos, so substr takes the rest of the text.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const auto start = text.find(open);
  if (start == std::string::npos) return {};
  const auto end = text.find(close, start + open.size());
  return text.substr(start + open.size(), end - start - open.size());
}

// One GET on a fresh plain connection, read as it arrives; reads give up after
// five seconds of silence.
class RawGet {
 public:
  RawGet(int port, const std::string& target) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    timeval limit{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const std::string request =
          "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
      send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
    }
  }
  ~RawGet() { close(fd_); }
  // Copying is deleted so two objects never close the same descriptor.
  RawGet(const RawGet&) = delete;
  RawGet& operator=(const RawGet&) = delete;

  // Everything received once `text` has arrived, or up to a silence or the end.
  const std::string& read_until(const std::string& text) {
    while (received_.find(text) == std::string::npos && read_some()) {
    }
    return received_;
  }
  // Everything received up to the server's close (or a silence).
  const std::string& read_all() {
    while (read_some()) {
    }
    return received_;
  }

 private:
  // recv returns 0 on close and -1 on error or timeout; either ends the reading. Raw bytes are
  // appended, headers included.
  bool read_some() {
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  std::string received_;
};

// A one-shot GET that returns headers and body as they arrived on the wire.
std::string raw_get(int port, const std::string& target) { return RawGet(port, target).read_all(); }

// Everything after the first blank line, with no header parsing, so chunk sizes and their line
// breaks stay in the body exactly as sent.
std::string body_of(const std::string& raw) { return raw.substr(raw.find("\r\n\r\n") + 4); }

class FakeServiceTest : public testing::Test {
 protected:
  // Every test starts from a fresh service holding the sample account.
  void SetUp() override { service_.add_account(sample_account()); }

  // Trusts only the service's own CA file and verifies the server's certificate; a reply must come
  // within five seconds.
  std::unique_ptr<httplib::SSLClient> secure_client() {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", service_.https_port());
    client->set_ca_cert_path(service_.ca_file().c_str());
    client->enable_server_certificate_verification(true);
    client->set_read_timeout(5, 0);
    return client;
  }

  // Logs in over plain HTTP and returns the session ID, or empty if the request failed.
  std::string session() {
    httplib::Client client(service_.http_base());
    auto reply = client.Get(rest + "?" + login_query());
    return reply ? between(reply->body, "<SessionID>", "</SessionID>") : std::string();
  }

  fake::FakeService service_;
};

TEST_F(FakeServiceTest, AnswersTheFiveMethodsOverTls) {
  auto client = secure_client();
  auto login = client->Get(rest + "?" + login_query());
  ASSERT_TRUE(login) << httplib::to_string(login.error());
  EXPECT_EQ(login->get_header_value("Content-Type"), "text/xml");
  EXPECT_EQ(login->body.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rsp stat=\"ok\">", 0),
            0u);
  const std::string sid = between(login->body, "<SessionID>", "</SessionID>");
  // Session IDs are 32 characters long.
  ASSERT_EQ(sid.size(), 32u);
  const std::string auth = "&APIKey=" + key + "&SessionID=" + sid;

  auto albums = client->Get(rest + "?method=smugmug.albums.get" + auth);
  ASSERT_TRUE(albums);
  EXPECT_NE(albums->body.find("<Album id=\"7\" Key=\""), std::string::npos);
  EXPECT_NE(albums->body.find("<Title>Fish &amp; &lt;Chips&gt;</Title><Category"),
            std::string::npos);
  EXPECT_NE(albums->body.find("<Title>Food</Title></Category></Album>"), std::string::npos);
  EXPECT_NE(albums->body.find("<Title>Loose</Title></Album>"), std::string::npos);

  auto images = client->Get(rest + "?method=smugmug.images.get&AlbumID=7" + auth);
  ASSERT_TRUE(images);
  EXPECT_NE(images->body.find("<Images><Image id=\"71\""), std::string::npos);
  EXPECT_NE(images->body.find("<Image id=\"72\""), std::string::npos);

  auto urls = client->Get(rest + "?method=smugmug.images.getURLs&ImageID=72" + auth);
  ASSERT_TRUE(urls);
  const std::string url = between(urls->body, "<OriginalURL>", "</OriginalURL>");
  // The original's URL points at the plain HTTP base even when asked over TLS, with the space
  // encoded as %20.
  EXPECT_EQ(url, service_.http_base() + "/photos/7/two%20b.jpg");
  httplib::Client files(service_.http_base());
  auto file = files.Get("/photos/7/two%20b.jpg");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->body, "JPEG-TWO");
  // Content-Length is 8, the size of "JPEG-TWO".
  EXPECT_EQ(file->get_header_value("Content-Length"), "8");
  auto secure_file = client->Get("/photos/7/one.jpg");
  ASSERT_TRUE(secure_file);
  EXPECT_EQ(secure_file->body, "JPEG-ONE");

  auto logout = client->Get(rest + "?method=smugmug.logout&SessionID=" + sid + "&APIKey=" + key);
  ASSERT_TRUE(logout);
  EXPECT_NE(logout->body.find("<rsp stat=\"ok\">"), std::string::npos);
  auto after = client->Get(rest + "?method=smugmug.albums.get" + auth);
  ASSERT_TRUE(after);
  // After logout the same session is refused with error 3.
  EXPECT_EQ(after->body, fake::fail_reply(3, "invalid session"));
}

TEST_F(FakeServiceTest, RefusesWhatTheServiceRefuses) {
  const std::string sid = session();
  ASSERT_FALSE(sid.empty());
  struct Case {
    std::string query;
    std::string reply;
  };
  // Each refusal comes back as fail_reply with its code: 1 for a wrong password, 18 for a wrong
  // key, 4 for an unknown album or image, and 3 for an unknown session.
  const Case cases[] = {
      // "+" is a plus sign, not a space: the password must arrive as sent.
      {"method=smugmug.login.withPassword&EmailAddress=a%2Bb%40example.test"
       "&Password=p%26ss+word%2B%25&APIKey=" +
           key,
       fake::fail_reply(1, "invalid login")},
      {"method=smugmug.login.withPassword&EmailAddress=a%2Bb%40example.test"
       "&Password=p%26ss%20word%2B%25&APIKey=OTHER",
       fake::fail_reply(18, "invalid API key")},
      {"method=smugmug.images.get&AlbumID=99&APIKey=" + key + "&SessionID=" + sid,
       fake::fail_reply(4, "invalid album")},
      {"method=smugmug.images.getURLs&ImageID=99&APIKey=" + key + "&SessionID=" + sid,
       fake::fail_reply(4, "invalid image")},
      {"method=smugmug.albums.get&APIKey=" + key + "&SessionID=nope",
       fake::fail_reply(3, "invalid session")},
  };
  httplib::Client client(service_.http_base());
  for (const Case& c : cases) {
    auto reply = client.Get(rest + "?" + c.query);
    ASSERT_TRUE(reply) << c.query;
    EXPECT_EQ(reply->body, c.reply) << c.query;
  }
}

TEST_F(FakeServiceTest, RecordsRequestsWithDecodedParametersAndCookies) {
  // The login reply is replaced once, with a cookie, so the recorded requests can be checked for
  // both overridden and normal replies.
  service_.on_method("smugmug.login.withPassword",
                     {.headers = {{"Set-Cookie", "SMSESS=abc; Path=/"}},
                      .body = fake::ok_reply("<Login><SessionID>s</SessionID></Login>"),
                      .times = 1});
  httplib::Client client(service_.http_base());
  ASSERT_TRUE(client.Get(rest + "?" + login_query(), {{"User-Agent", "tester"}}));
  ASSERT_TRUE(client.Get(rest + "?method=smugmug.logout&SessionID=s&APIKey=" + key,
                         {{"Cookie", "SMSESS=abc"}}));

  const auto logins = service_.requests_for("smugmug.login.withPassword");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].scheme, "http");
  EXPECT_EQ(logins[0].path, rest);
  // query keeps the text as sent, still encoded, while param() gives each value decoded.
  EXPECT_EQ(logins[0].query, login_query());
  EXPECT_EQ(logins[0].param("EmailAddress"), "a+b@example.test");
  EXPECT_EQ(logins[0].param("Password"), "p&ss word+%");
  // The header was sent as User-Agent and is found under its lowercase name.
  EXPECT_EQ(logins[0].header("user-agent"), "tester");
  const auto logouts = service_.requests_for("smugmug.logout");
  ASSERT_EQ(logouts.size(), 1u);
  EXPECT_EQ(logouts[0].header("cookie"), "SMSESS=abc");
  // Both requests are recorded, whether or not a behaviour answered them.
  EXPECT_EQ(service_.requests().size(), 2u);
}

TEST_F(FakeServiceTest, ReusesOneConnectionForManyRequests) {
  auto client = secure_client();
  client->set_keep_alive(true);
  // With keep-alive, all 300 GETs must share one TLS connection; no plain connection is made at
  // all.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(client->Get("/photos/7/one.jpg")) << i;
  }
  EXPECT_EQ(service_.connections_accepted("https"), 1);
  EXPECT_EQ(service_.connections_accepted("http"), 0);
}

TEST_F(FakeServiceTest, DelaysEveryReplyWhenAsked) {
  httplib::Client client(service_.http_base());
  service_.set_reply_delay(std::chrono::milliseconds(150));
  const auto start = std::chrono::steady_clock::now();
  const auto delayed = client.Get("/photos/7/one.jpg");
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(delayed);
  EXPECT_EQ(delayed->status, 200);
  // A lower bound only: the delay is a promise that the reply waits at least that long.
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  // A delay of zero restores immediate replies.
  service_.set_reply_delay(std::chrono::milliseconds(0));
  const auto at_once = client.Get("/photos/7/one.jpg");
  ASSERT_TRUE(at_once);
  EXPECT_EQ(at_once->status, 200);
}

TEST_F(FakeServiceTest, SendsFaultsAsTheirNamesSay) {
  const std::string body = "0123456789ABCDEFGHIJ";
  service_.on_path("/short",
                   {.kind = fake::Behaviour::Kind::ShortBody, .body = body, .cut_after = 7});
  service_.on_path("/drop",
                   {.kind = fake::Behaviour::Kind::DropMidBody, .body = body, .cut_after = 5});
  service_.on_path("/chunked",
                   {.kind = fake::Behaviour::Kind::Chunked, .body = body, .cut_after = 8});
  service_.on_path("/moved",
                   {.status = 302, .headers = {{"Location", "/elsewhere"}}, .body = "<html/>"});

  const std::string short_reply = raw_get(service_.http_port(), "/short");
  EXPECT_NE(short_reply.find("Content-Length: 20\r\n"), std::string::npos) << short_reply;
  EXPECT_EQ(body_of(short_reply), "0123456");

  const std::string dropped = raw_get(service_.http_port(), "/drop");
  EXPECT_NE(dropped.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << dropped;
  EXPECT_EQ(body_of(dropped), "5\r\n01234\r\n");

  const std::string chunked = raw_get(service_.http_port(), "/chunked");
  EXPECT_EQ(chunked.find("Content-Length"), std::string::npos) << chunked;
  EXPECT_EQ(body_of(chunked), "8\r\n01234567\r\n8\r\n89ABCDEF\r\n4\r\nGHIJ\r\n0\r\n\r\n");

  // A raw socket does not follow the redirect, so the 302 itself is read.
  const std::string moved = raw_get(service_.http_port(), "/moved");
  EXPECT_EQ(moved.rfind("HTTP/1.1 302 ", 0), 0u) << moved;
  EXPECT_NE(moved.find("Location: /elsewhere\r\n"), std::string::npos);
  EXPECT_EQ(body_of(moved), "<html/>");
}

TEST_F(FakeServiceTest, BehavioursRunOutAfterTheirTimes) {
  // Behaviours for one method are used in order: the first for one reply, the second for two.
  // After that the normal handling answers and rejects the made-up session "x" with error 3.
  service_.on_method("smugmug.albums.get", {.status = 500, .body = "first", .times = 1});
  service_.on_method("smugmug.albums.get", {.body = "second", .times = 2});
  httplib::Client client(service_.http_base());
  const std::string target = rest + "?method=smugmug.albums.get&APIKey=" + key + "&SessionID=x";
  const std::string expected[] = {"first", "second", "second",
                                  fake::fail_reply(3, "invalid session")};
  for (const std::string& body : expected) {
    auto reply = client.Get(target);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, body);
  }
}

TEST_F(FakeServiceTest, StallAndHoldEndWhenReleased) {
  service_.on_path(
      "/stall",
      {.kind = fake::Behaviour::Kind::Stall, .body = "abcdef", .cut_after = 2, .stall = 60s});
  RawGet stalled(service_.http_port(), "/stall");
  ASSERT_NE(stalled.read_until("\r\n\r\nab").find("Content-Length: 6\r\n"), std::string::npos);
  const auto start = std::chrono::steady_clock::now();
  // Clearing the behaviours ends the stall at once, so the body ends at "ab" well before the 60 s.
  service_.clear_behaviours();
  EXPECT_EQ(body_of(stalled.read_all()), "ab");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

  // A held path gets no reply until release(). wait_until_held confirms the request arrived, and
  // the 200 ms wait confirms it is really held.
  service_.hold_path("/photos/7/one.jpg", 60s);
  auto held = std::async(std::launch::async,
                         [&] { return raw_get(service_.http_port(), "/photos/7/one.jpg"); });
  ASSERT_TRUE(service_.wait_until_held(5s));
  EXPECT_EQ(held.wait_for(200ms), std::future_status::timeout);
  service_.release();
  ASSERT_EQ(held.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(body_of(held.get()), "JPEG-ONE");
}

TEST(FakeServiceLifetime, StopsAtOnceWithIdleAndStalledConnections) {
  std::future<std::string> stalled;
  // The client outlives the service's scope, so its idle keep-alive connection is still open when
  // the service is destroyed.
  auto client = std::make_unique<httplib::Client>("127.0.0.1", 0);
  std::chrono::steady_clock::time_point start;
  {
    fake::FakeService service;
    service.on_path("/stall", {.kind = fake::Behaviour::Kind::Stall, .stall = 60s});
    client = std::make_unique<httplib::Client>(service.http_base());
    client->set_keep_alive(true);
    ASSERT_TRUE(client->Get("/nothing"));  // leaves an idle keep-alive connection
    const int port = service.http_port();
    stalled = std::async(std::launch::async, [port] { return raw_get(port, "/stall"); });
    EXPECT_EQ(stalled.wait_for(200ms), std::future_status::timeout);
    // Taken just before the closing brace, so the time measured below is the service's
    // destruction.
    start = std::chrono::steady_clock::now();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // Destruction must also end the stalled request rather than leave it for its 60 s.
  EXPECT_EQ(stalled.wait_for(2s), std::future_status::ready);
}

TEST(FakeServiceCertificates, AClientTrustingTheTestCaRejectsTheUntrustedServer) {
  fake::FakeService untrusted(fake::TestCertificates::untrusted());
  httplib::SSLClient client("127.0.0.1", untrusted.https_port());
  // Trusts the test CA, which did not sign the untrusted service's certificate, so verification
  // fails.
  client.set_ca_cert_path(fake::TestCertificates::get().ca_file.c_str());
  client.enable_server_certificate_verification(true);
  auto reply = client.Get("/photos/none");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), httplib::Error::SSLServerVerification);

  // The same server passes verification when the client trusts its own CA and connects by host
  // name; the unknown photo then gives 404.
  httplib::SSLClient by_name("localhost", untrusted.https_port());
  by_name.set_ca_cert_path(untrusted.ca_file().c_str());
  by_name.enable_server_certificate_verification(true);
  auto trusted = by_name.Get("/photos/none");
  ASSERT_TRUE(trusted) << httplib::to_string(trusted.error());
  EXPECT_EQ(trusted->status, 404);
}

}  // namespace
