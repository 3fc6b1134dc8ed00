// The HTTP client through a proxy on loopback: a real tinyproxy with Basic
// authentication, and a recording stand-in that shows what the proxy is sent.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_service/fake_service.h"
#include "net/http_client.h"
#include "canned_server.h"

// Drives HttpClient through a proxy on loopback in two ways: a fixture that spawns tinyproxy with
// Basic authentication in front of a FakeService, and CannedServer tests where every request gets
// one fixed reply and the server keeps the request heads it received. The fixture reserves a free
// port, writes a configuration file into a temporary directory, starts the proxy in the foreground
// and polls until it accepts connections. TearDown stops it with SIGTERM, then SIGKILL if needed.
// The tests check which requests reach the service, which headers the proxy sees, and the exact
// error texts the client throws. environ is declared so posix_spawn hands the test's own
// environment to the child.
extern char** environ;

namespace pixhoard {
namespace {

using namespace std::chrono_literals;
using fake::Behaviour;

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A listening socket on a free loopback port.
int listen_on_free_port(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd, 8);
  socklen_t length = sizeof address;
  // bind was given port 0, so the port the kernel chose is read back here.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Makes one blocking connect and closes the socket either way. It returns true once something
// listens, and each successful probe is a connection the listener sees open and close.
bool accepts_connections(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// Runs the request and returns the text of the HttpError it throws, or the marker "(no error)" if
// it returns normally. Other exception types pass through to the test.
std::string error_of(const std::function<void()>& request) {
  try {
    request();
  } catch (const HttpError& error) {
    return error.what();
  }
  return "(no error)";
}

// tinyproxy in the foreground with its own configuration, stopped with the fixture.
class TinyproxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string binary;
    // Both usual install paths are checked, and the later one wins if both exist. With no binary
    // the test is skipped rather than failed.
    for (const char* candidate : {"/usr/sbin/tinyproxy", "/usr/bin/tinyproxy"}) {
      if (access(candidate, X_OK) == 0) binary = candidate;
    }
    if (binary.empty()) {
      GTEST_SKIP() << "tinyproxy is not installed (Debian package tinyproxy), so the tests "
                      "through a real proxy cannot run";
    }
    // mkdtemp replaces the six X's in place, so the template has to be a writable array.
    char dir_template[] = "/tmp/pixhoard-proxy-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    // The probe socket is closed at once to release the port, so tinyproxy can bind it from the
    // configuration written next.
    int probe_fd = listen_on_free_port(port_);
    close(probe_fd);
    const std::string conf = dir_ + "/tinyproxy.conf";
    std::ofstream(conf) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\n"
                        << "Allow 127.0.0.1\nBasicAuth user pass\nMaxClients 20\n"
                        << "LogLevel Info\n";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = dir_ + "/tinyproxy.log";
    // In the child, the log is opened as descriptor 1 and duplicated onto 2, so stdout and stderr
    // both land in tinyproxy.log, which the readiness failure points to.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // -d keeps tinyproxy in the foreground, so pid_ is the proxy itself and TearDown can signal
    // and reap it. -c names the configuration above.
    std::vector<std::string> args = {binary, "-d", "-c", conf};
    std::vector<char*> argv;
    // argv points into the strings held by args, so args has to outlive the posix_spawn call.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0) << "cannot start " << binary;
    // Polls up to 100 times at 50 ms each, about five seconds. The assert that follows gives the
    // verdict.
    for (int i = 0; i < 100 && !accepts_connections(port_); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(accepts_connections(port_)) << "tinyproxy did not listen; see " << log;
    client.set_transport(Transport::Tls);
  }

  // After SIGTERM the proxy gets 60 polls of 50 ms, about three seconds, to exit; then it is
  // killed and reaped so no zombie is left. pid_ stays 0 if SetUp returned before spawning, and
  // then nothing is signalled.
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      bool ended = false;
      for (int i = 0; i < 60 && !ended; ++i) {
        ended = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!ended) std::this_thread::sleep_for(50ms);
      }
      if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    // dir_ is still empty when SetUp skipped before mkdtemp, so there is nothing to remove then.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // The fields are host, port, user and password, aimed at this fixture's tinyproxy.
  ProxySettings proxy(const std::string& user, const std::string& password) const {
    return ProxySettings{"127.0.0.1", port_, user, password};
  }

  // Both members are built with the fixture, before SetUp runs, so they exist even for a skipped
  // test. The client trusts the test CA and has two limits of 2000 ms.
  fake::FakeService service{fake::TestCertificates::get()};
  HttpClient client{HttpClient::Options{fake::TestCertificates::get().ca_file, {2000ms, 2000ms}}};
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = 0;
};

// Sends one plain request and one HTTPS request through the proxy. The plain one is forwarded and
// gains tinyproxy's Via header; the HTTPS one travels in a CONNECT tunnel. In both cases the
// credentials stop at the proxy, and the client's fixed user-agent reaches the service.
TEST_F(TinyproxyTest, PlainAndTunnelledRequestsPassWithTheRightCredentials) {
  service.on_path("/via", {Behaviour::Kind::Reply, 200, {}, "through"});
  client.set_proxy_settings(proxy("user", "pass"));
  EXPECT_EQ(client.fetch_text(service.http_base() + "/via"), "through");
  EXPECT_EQ(client.fetch_text(service.https_base() + "/via"), "through");
  const auto seen = service.requests_for("/via");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].scheme, "http");
  EXPECT_NE(seen[0].header("via").find("tinyproxy"), std::string::npos) << "not proxied";
  EXPECT_EQ(seen[1].scheme, "https");
  for (const auto& request : seen) {
    EXPECT_EQ(request.headers.count("proxy-authorization"), 0u);
    EXPECT_EQ(request.header("user-agent"), "Mozilla/3.0 (compatible; Indy Library)");
  }
}

// A wrong password and empty credentials must both be refused, for plain and tunnelled URLs alike.
// Since the service records no request at all afterwards, a refused request never gets past the
// proxy.
TEST_F(TinyproxyTest, WrongCredentialsFailWithTheProxysStatusLine) {
  service.on_path("/via", {Behaviour::Kind::Reply, 200, {}, "through"});
  for (const ProxySettings& params : {proxy("user", "wrong"), proxy("", "")}) {
    SCOPED_TRACE(params.user + ":" + params.password);
    client.set_proxy_settings(params);
    for (const std::string& url : {service.http_base() + "/via", service.https_base() + "/via"}) {
      SCOPED_TRACE(url);
      try {
        client.fetch_text(url);
        ADD_FAILURE() << "no error";
      } catch (const HttpError& error) {
        // tinyproxy answers 401 or 407 depending on its version; the text is its
        // status line, whole and alone.
        const std::string text = error.what();
        const std::string code = std::to_string(error.status_code());
        EXPECT_TRUE(code == "401" || code == "407") << text;
        EXPECT_TRUE(text.rfind("HTTP/1.0 " + code + " ", 0) == 0 ||
                    text.rfind("HTTP/1.1 " + code + " ", 0) == 0)
            << text;
        // With no CR or LF anywhere, the text is one status line with no header or body appended.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
      }
    }
  }
  EXPECT_TRUE(service.requests().empty());
}

// Credentials are read per request. After a switch to wrong ones, the tunnel already open to the
// service must not be reused. The right credentials then work again, and clearing the settings
// sends the last request directly.
TEST_F(TinyproxyTest, ChangedProxySettingsApplyFromTheNextRequest) {
  service.on_path("/via", {Behaviour::Kind::Reply, 200, {}, "through"});
  client.set_proxy_settings(proxy("user", "pass"));
  EXPECT_EQ(client.fetch_text(service.https_base() + "/via"), "through");
  // The open tunnel was made with the old credentials: it must carry none of
  // the requests that follow, not just the first.
  client.set_proxy_settings(proxy("user", "stale"));
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_NE(error_of([&] { client.fetch_text(service.https_base() + "/via"); }), "(no error)");
  }
  client.set_proxy_settings(proxy("user", "pass"));
  EXPECT_EQ(client.fetch_text(service.https_base() + "/via"), "through");
  client.clear_proxy_settings();
  EXPECT_EQ(client.fetch_text(service.http_base() + "/via"), "through");
  const auto seen = service.requests_for("/via");
  // Three requests reach the service: the first tunnelled one, the one after the right credentials
  // return, and the direct one. The three refused attempts stop at the proxy.
  ASSERT_EQ(seen.size(), 3u);
  // A missing Via header shows the last request bypassed tinyproxy.
  EXPECT_EQ(seen[2].headers.count("via"), 0u) << "still proxied";
  EXPECT_EQ(seen[2].headers.count("proxy-authorization"), 0u);
}

// The recorder answers everything with a 407 and Connection: close, so credentials it receives
// were sent without a challenge. Port 9 in the URLs is only named in the requests; the client
// connects to the recorder alone.
TEST(ProxyCredentials, GoToTheProxyUnaskedOnPlainRequestsAndOnConnect) {
  CannedServer recorder(
      "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 6\r\n"
      "Connection: close\r\n\r\ndenied");
  struct Case {
    std::string user;
    std::string password;
    std::string basic;  // base64 of user ":" password
  };
  // The cases cover empty user and password, an empty password alone, and a non-ASCII user with a
  // colon and a space in the password.
  const std::vector<Case> cases = {
      {"user", "pass", "dXNlcjpwYXNz"},
      {"", "", "Og=="},
      {"name", "", "bmFtZTo="},
      {"\xC3\xA9l\xC3\xA8ve", "p:w d", "w6lsw6h2ZTpwOncgZA=="},
  };
  HttpClient client(HttpClient::Options{fake::TestCertificates::get().ca_file, {2000ms, 2000ms}});
  client.set_transport(Transport::Tls);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + ":" + c.password);
    client.set_proxy_settings({"127.0.0.1", recorder.port(), c.user, c.password});
    // The error must be the proxy's status line, with the 407 body left out.
    const std::string plain_text = error_of([&] { client.fetch_text("http://127.0.0.1:9/x?y=1"); });
    EXPECT_EQ(plain_text, "HTTP/1.1 407 Proxy Authentication Required");
    const std::string tunnel_text = error_of([&] { client.fetch_text("https://127.0.0.1:9/x"); });
    EXPECT_EQ(tunnel_text, "HTTP/1.1 407 Proxy Authentication Required");

    const auto heads = recorder.heads();
    ASSERT_GE(heads.size(), 2u);
    // Each case adds two heads, the absolute-form GET and then the CONNECT, so the last two belong
    // to the current case.
    const std::string& plain = heads[heads.size() - 2];
    const std::string& tunnel = heads.back();
    EXPECT_EQ(plain.rfind("GET http://127.0.0.1:9/x?y=1 HTTP/1.1\r\n", 0), 0u) << plain;
    EXPECT_EQ(tunnel.rfind("CONNECT 127.0.0.1:9 HTTP/1.1\r\n", 0), 0u) << tunnel;
    // The CRLF on both sides makes the match a whole header line. The later search from at + 3
    // proves no second Proxy-Authorization follows.
    const std::string header = "\r\nProxy-Authorization: Basic " + c.basic + "\r\n";
    for (const std::string& head : {plain, tunnel}) {
      const auto at = head.find(header);
      EXPECT_NE(at, std::string::npos) << head;
      EXPECT_EQ(head.find("Proxy-Authorization", at + 3), std::string::npos) << "sent twice";
    }
  }
}

// A CONNECT refused with 403 must surface the proxy's status line as the text and 403 as the code,
// without the body.
TEST(ProxyCredentials, RefusedTunnelReportsTheProxysStatusLine) {
  CannedServer recorder(
      "HTTP/1.1 403 Forbidden\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnope");
  HttpClient client(HttpClient::Options{fake::TestCertificates::get().ca_file, {2000ms, 2000ms}});
  client.set_transport(Transport::Tls);
  client.set_proxy_settings({"127.0.0.1", recorder.port(), "u", "p"});
  try {
    client.fetch_text("https://127.0.0.1:9/x");
    ADD_FAILURE() << "no error";
  } catch (const HttpError& error) {
    EXPECT_STREQ(error.what(), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(error.status_code(), 403);
  }
}

// The first request proves the recorder is reachable. Each invalid port must then fail with a
// fixed message naming it. A recorder on 40000 gives 105536, whose low 16 bits are 40000 again, so
// a truncating client would reach the recorder.
TEST(ProxyCredentials, APortThatIsNoPortFailsWithoutReachingAnyProxy) {
  CannedServer recorder(
      "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
  HttpClient client(HttpClient::Options{fake::TestCertificates::get().ca_file, {2000ms, 2000ms}});
  client.set_proxy_settings({"127.0.0.1", recorder.port(), "u", "p"});
  EXPECT_EQ(error_of([&] { client.fetch_text("http://127.0.0.1:9/x"); }),
            "HTTP/1.1 407 Proxy Authentication Required");
  // Out of range, including the working port plus 65536: none may end up at
  // the port the handle used before, or at a default.
  for (const int port : {0, -1, 65536, recorder.port() + 65536}) {
    SCOPED_TRACE(port);
    client.set_proxy_settings({"127.0.0.1", port, "u", "p"});
    EXPECT_EQ(error_of([&] { client.fetch_text("http://127.0.0.1:9/x"); }),
              "Socket Error # 0\r\nConnection failed.\nThe proxy port " + std::to_string(port) +
                  " is not a port number from 1 to 65535.");
  }
  // Only the first, valid request arrived, so none of the invalid ports was used.
  EXPECT_EQ(recorder.heads().size(), 1u);
}

// An empty host turns the proxy off even with credentials set. The environment's http_proxy and
// HTTPS_PROXY, both aimed at port 9, must be ignored, or the fetches would fail.
TEST(ProxyCredentials, NoProxyHostMeansNoProxyAuthorization) {
  fake::FakeService service(fake::TestCertificates::get());
  service.on_path("/x", {Behaviour::Kind::Reply, 200, {}, "x"});
  HttpClient client(HttpClient::Options{fake::TestCertificates::get().ca_file, {}});
  client.set_transport(Transport::Tls);
  // Credentials without a host, and a proxy from the environment, are both ignored.
  client.set_proxy_settings({"", 3128, "user", "pass"});
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  ::setenv("HTTPS_PROXY", "http://127.0.0.1:9", 1);
  const std::string plain = client.fetch_text(service.http_base() + "/x");
  const std::string secure = client.fetch_text(service.https_base() + "/x");
  ::unsetenv("http_proxy");
  ::unsetenv("HTTPS_PROXY");
  // Both bodies came back directly, so the two joined together must be exactly "xx".
  EXPECT_EQ(plain + secure, "xx");
  const auto seen = service.requests_for("/x");
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& request : seen) EXPECT_EQ(request.headers.count("proxy-authorization"), 0u);
}

}  // namespace
}  // namespace pixhoard
