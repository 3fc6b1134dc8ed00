// The HTTP client when things go wrong on the way: a full disk, replies cut
// short, replies too large to keep, silent servers, refused and unfinished
// connections, overlong header lines, and replies written byte for byte.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "canned_server.h"
#include "http_test_support.h"

namespace pixhoard {
namespace {

using namespace std::chrono_literals;
using namespace http_test;
using fake::Behaviour;

// The timeout texts below expect the fixture's client to run with one-second stall and connect
// limits.
class HttpFaultTest : public ServiceFixture {};

TEST_F(HttpFaultTest, FullDiskEndsTheTransferWithTheSystemsReason) {
  service.on_path("/photo.jpg", {Behaviour::Kind::Reply, 200, {}, binary_body(200'000)});
  // Every write to /dev/full fails with ENOSPC.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Unbuffered, so the failure shows on the write inside the transfer rather than only at fclose.
  std::setvbuf(full, nullptr, _IONBF, 0);
  const std::string text = error_of([&] { client.fetch_to_stream(plain("/photo.jpg"), full); });
  std::fclose(full);
  EXPECT_EQ(text, "Cannot write the file: No space left on device");
}

TEST_F(HttpFaultTest, ReplyCutShortIsAClosedConnectionAndKeepsWhatArrived) {
  const std::string body = binary_body(100'000);
  struct Case {
    const char* name;
    Behaviour behaviour;
  };
  // Both cases stop after 40,000 of the 100,000 bytes.
  const std::vector<Case> cases = {
      {"short body", {Behaviour::Kind::ShortBody, 200, {}, body, 40'000}},
      {"dropped mid-body", {Behaviour::Kind::DropMidBody, 200, {}, body, 40'000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.clear_behaviours();
    service.on_path("/cut.jpg", c.behaviour);
    EXPECT_EQ(first_line(error_of([&] { client.fetch_text(secure("/cut.jpg")); })),
              "Connection Closed Gracefully.");
    TempFile file;
    EXPECT_EQ(first_line(error_of([&] { client.fetch_to_stream(plain("/cut.jpg"), file.file); })),
              "Connection Closed Gracefully.");
    // The file keeps exactly the bytes that arrived before the cut.
    EXPECT_TRUE(file.contents() == body.substr(0, 40'000));
  }
}

TEST_F(HttpFaultTest, OversizedTextReplyIsRefusedAndTheClientGoesOn) {
  // The cap is 4096 bytes. The chunked reply has no declared length, so it must be refused as it
  // grows past the cap.
  HttpLimits limits{1000ms, 1000ms};
  limits.text_reply = 4096;
  HttpClient small(HttpClient::Options{fake::TestCertificates::get().ca_file, limits});
  const std::string body = binary_body(100'000);
  service.on_path("/huge", {Behaviour::Kind::Reply, 200, {}, body});
  service.on_path("/chunked", {Behaviour::Kind::Chunked, 200, {}, body, 1000});
  // Exactly 4096 bytes still fits.
  service.on_path("/fits", {Behaviour::Kind::Reply, 200, {}, std::string(4096, 'x')});
  for (const char* path : {"/huge", "/chunked"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(error_of([&] { small.fetch_text(plain(path)); }),
              "Reply too large: more than 4096 bytes.");
    // The same thread's handle still works, and a file has no such limit.
    EXPECT_EQ(small.fetch_text(plain("/fits")), std::string(4096, 'x'));
    TempFile file;
    small.fetch_to_stream(plain(path), file.file);
    EXPECT_TRUE(file.contents() == body);
  }
  // The default cap is 32 MiB, which is 33,554,432 bytes.
  EXPECT_EQ(HttpLimits{}.text_reply, 32u << 20);
}

TEST_F(HttpFaultTest, SilentServerEndsInTheStallErrorNotBefore) {
  struct Case {
    const char* name;
    Behaviour behaviour;
  };
  // One case sends headers and then nothing for 20 s. The other sends 20,000 body bytes and then
  // falls silent for 20 s.
  const std::vector<Case> cases = {
      {"after headers", {Behaviour::Kind::Stall, 200, {}, "", 0, 20s}},
      {"mid-body", {Behaviour::Kind::Stall, 200, {}, binary_body(50'000), 20'000, 20s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.clear_behaviours();
    service.on_path("/slow", c.behaviour);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(first_line(error_of([&] { client.fetch_text(secure("/slow")); })),
              "Read timed out: the server sent nothing for 1 second.");
    const auto took = std::chrono::steady_clock::now() - start;
    // The error comes after the one-second limit, never before it, and well short of the 20 s
    // pause.
    EXPECT_GE(took, 1000ms);
    EXPECT_LT(took, 5000ms);
  }
  // No reply at all: the request is held before it is answered.
  service.clear_behaviours();
  // The request gets no reply at all for 20 s.
  service.hold_path("/held", 20s);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(first_line(error_of([&] { client.fetch_text(plain("/held")); })),
            "Read timed out: the server sent nothing for 1 second.");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5000ms);
  // Lets go of what hold_path held.
  service.release();
}

TEST_F(HttpFaultTest, SlowButSteadyBodyIsNotAStall) {
  // Four pieces about 0.6 s apart: each gap is under the 1 s limit, the whole is not.
  Behaviour slow{Behaviour::Kind::Stall, 200, {}, "first part|second", 11, 600ms};
  service.on_path("/steady", slow);
  EXPECT_EQ(client.fetch_text(plain("/steady")), "first part|second");
}

TEST_F(HttpFaultTest, TimeInTheProgressHandlerIsNotTheServersSilence) {
  const std::string body = binary_body(50'000);
  // The body pauses 300 ms after 20,000 bytes, which alone is under the limit.
  service.on_path("/paused", {Behaviour::Kind::Stall, 200, {}, body, 20'000, 300ms});
  bool first = true;
  // The 1.5 s sleep in the first report is longer than the one-second limit, yet the fetch must
  // succeed. Time spent in the handler must not count as server silence.
  client.on_body_progress = [&](std::int64_t) {
    // As when the window keeps the worker's report waiting beyond the limit.
    if (std::exchange(first, false)) std::this_thread::sleep_for(1500ms);
  };
  std::string got;
  const std::string text = error_of([&] { got = client.fetch_text(plain("/paused")); });
  client.on_body_progress = nullptr;
  EXPECT_EQ(text, "(no error)");
  EXPECT_TRUE(got == body);
}

TEST_F(HttpFaultTest, RefusedConnectionIsASocketError) {
  const std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/";
  const std::string text = error_of([&] { client.fetch_text(url); });
  // Keeps the text up to its second newline, which is the first two lines.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1)),
            "Socket Error # 111\r\nConnection refused");
}

// A listener whose accept queue is full: further connections are never completed.
class FullListener {
 public:
  // With a backlog of 0, three pending connects fill the queue. Nothing ever accepts, so a further
  // connect never completes.
  FullListener() {
    sockaddr_in address;
    fd_ = listen_on_loopback(0, address);
    port_ = ntohs(address.sin_port);
    for (int& filler : fillers_) {
      // Nonblocking, so the constructor does not wait on connects that cannot finish.
      filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
  }
  ~FullListener() {
    for (int filler : fillers_) close(filler);
    close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
  // -1 until each filler socket is made.
  int fillers_[3] = {-1, -1, -1};
};

TEST_F(HttpFaultTest, ConnectionThatNeverCompletesEndsAtTheConnectLimit) {
  FullListener listener;
  const auto start = std::chrono::steady_clock::now();
  const std::string text = error_of(
      [&] { client.fetch_text("http://127.0.0.1:" + std::to_string(listener.port()) + "/"); });
  EXPECT_EQ(first_line(text), "Connection timed out: no connection within 1 second.");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5000ms);
}

TEST_F(HttpFaultTest, OverlongHeaderLineIsRefused) {
  struct Case {
    std::size_t line_size;  // "X-Long: " and the value, without CR LF
    const char* result;
  };
  // 16,384 bytes passes and one byte more is refused, whatever the size beyond.
  for (const Case& c : {Case{16384, "ok"}, Case{16385, "Max line length exceeded."},
                        Case{200'000, "Max line length exceeded."}}) {
    SCOPED_TRACE(c.line_size);
    service.clear_behaviours();
    // The 8 bytes taken off are "X-Long: ", so the whole line is line_size.
    service.on_path("/long", {Behaviour::Kind::Reply, 200,
                              {{"X-Long", std::string(c.line_size - 8, 'a')}}, "ok"});
    std::string result;
    try {
      result = client.fetch_text(plain("/long"));
    } catch (const HttpError& error) {
      result = first_line(error.what());
    }
    EXPECT_EQ(result, c.result);
  }
}

TEST(HttpClientWire, RepliesAreReadAsTheyCameOffTheWire) {
  struct Case {
    std::string reply;
    std::string result;  // the body, or the error's first line
  };
  // The 100 Continue is skipped. The reason phrase is kept as sent, spaces and all. An HTTP/1.0
  // reply without a length is read until close. Four bytes against a declared 9, or no bytes at
  // all, count as a closed connection.
  const std::vector<Case> cases = {
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok"},
      {"HTTP/1.1 404 Nope,  gone \r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 404 Nope,  gone "},
      {"HTTP/1.0 200 OK\r\n\r\nread until the end", "read until the end"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nonly", "Connection Closed Gracefully."},
      {"", "Connection Closed Gracefully."},
  };
  // One default client serves all cases.
  HttpClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // A fresh server per case, bound to a new port, answering with that case's bytes.
    CannedServer server(c.reply);
    std::string result;
    try {
      result = client.fetch_text("http://127.0.0.1:" + std::to_string(server.port()) + "/");
    } catch (const HttpError& error) {
      result = first_line(error.what());
    }
    EXPECT_EQ(result, c.result);
  }
}

}  // namespace
}  // namespace pixhoard
