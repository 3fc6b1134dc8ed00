/*
 * Tests register bodies with serve, point a client at url(path), and read requests() to see which
 * Range each request sent and how many body bytes went back. The constructor binds a free loopback
 * port and starts an accept thread. Each connection's thread reads the request head, picks a reply
 * under the mutex, records it, then sends it. The destructor shuts the listener so that the accept
 * thread ends, then joins it and every connection thread.
 */
#pragma once
// A loopback HTTP server of a few files that answers a Range request as told:
// with the rest of the file (206), or with the whole file as if it knew no
// ranges (200); and that can cut a reply off after a given number of body
// bytes, as a dropped connection would. One thread per connection, each reply
// closes its connection; it records the Range header of every request.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace download_test {

class RangeServer {
 public:
  // The zeroed port lets the kernel choose a free one; getsockname reads it back.
  RangeServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // Started only once the port is known.
    acceptor_ = std::thread([this] { accept_all(); });
  }

  ~RangeServer() {
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    // The acceptor has ended, so no thread is added to the list while it is walked.
    for (std::thread& thread : connections_) thread.join();
    ::close(listener_);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  void serve(const std::string& path, const std::string& body) {
    const std::lock_guard lock(mutex_);
    files_[path] = body;
  }
  // Atomic, so a test can change it while connection threads read it.
  void set_honour_ranges(bool honour) { honour_ranges_ = honour; }
  // The next reply of `path` ends after this many body bytes.
  void cut_next(const std::string& path, std::size_t after) {
    const std::lock_guard lock(mutex_);
    // One-shot: answer erases the cut when it uses it, even for a path that is not served.
    cuts_[path] = after;
  }

  struct Seen {
    std::string path;
    std::string range;  // "" without one
    std::size_t body_sent = 0;
  };
  std::vector<Seen> requests() const {
    const std::lock_guard lock(mutex_);
    // A copy, so a test can inspect it while connections are still recorded.
    return seen_;
  }
  void clear_requests() {
    const std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  void accept_all() {
    for (;;) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      // The mutex guards the thread list, which grows as each connection arrives.
      const std::lock_guard lock(mutex_);
      connections_.emplace_back([this, connection] {
        answer(connection);
        ::close(connection);
      });
    }
  }

  static std::string header_value(const std::string& request, const std::string& name) {
    // The lowered copy keeps every offset, so a match found in it gives the value's place in the
    // original text; the name passed in must be lowercase.
    std::string lower = request;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    // Skips the "\r\n" and ":" around the name, so a header is only matched after a line break,
    // never on the request line.
    std::size_t start = at + name.size() + 3;
    while (start < request.size() && request[start] == ' ') ++start;
    return request.substr(start, request.find("\r\n", start) - start);
  }

  void answer(int connection) {
    std::string request;
    char buffer[4096];
    // Reads only up to the end of the head; a request body is ignored, and a client that closes
    // first gets no reply and no record.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
      if (got <= 0) return;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    // The path is the text between the first two spaces of the request line.
    const std::size_t path_start = request.find(' ') + 1;
    const std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);
    const std::string range = header_value(request, "range");
    std::string body;
    std::size_t cut = std::string::npos;
    bool found = false;
    {
      const std::lock_guard lock(mutex_);
      const auto it = files_.find(path);
      if (it != files_.end()) {
        found = true;
        body = it->second;
      }
      if (const auto c = cuts_.find(path); c != cuts_.end()) {
        cut = c->second;
        cuts_.erase(c);
      }
    }
    std::string head;
    std::string content;
    unsigned long long first = 0;
    if (!found) {
      head = "HTTP/1.1 404 Not Found\r\n";
      content = "Not Found";
    } else if (honour_ranges_ && std::sscanf(range.c_str(), "bytes=%llu-", &first) == 1) {
      if (first >= body.size()) {
        head = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
               std::to_string(body.size()) + "\r\n";
      } else {
        // For a 10-byte body and "bytes=4-": Content-Range "bytes 4-9/10" and 6 bytes of content.
        head = "HTTP/1.1 206 Partial Content\r\nAccept-Ranges: bytes\r\nContent-Range: bytes " +
               std::to_string(first) + "-" + std::to_string(body.size() - 1) + "/" +
               std::to_string(body.size()) + "\r\n";
        content = body.substr(first);
      }
    } else {
      // Without ranges the Range header is ignored and the whole body goes back with no
      // Accept-Ranges header.
      head = std::string("HTTP/1.1 200 OK\r\n") + (honour_ranges_ ? "Accept-Ranges: bytes\r\n" : "");
      content = body;
    }
    // Content-Length states the whole content even when a cut will send less, so the client sees a
    // short body.
    head += "Content-Type: application/octet-stream\r\nContent-Length: " +
            std::to_string(content.size()) + "\r\nConnection: close\r\n\r\n";
    // With no cut, npos makes this the full content size.
    const std::size_t sending = std::min(cut, content.size());
    {
      const std::lock_guard lock(mutex_);
      // Recorded before sending, so requests() lists a reply even when its send fails.
      seen_.push_back({path, range, sending});
    }
    if (!send_all(connection, head.data(), head.size())) return;
    send_all(connection, content.data(), sending);
  }

  static bool send_all(int connection, const char* data, std::size_t size) {
    while (size > 0) {
      // MSG_NOSIGNAL turns a write to a closed client into an error instead of a SIGPIPE.
      const ssize_t sent = ::send(connection, data, size, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent;
      size -= static_cast<std::size_t>(sent);
    }
    return true;
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> honour_ranges_{true};
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::size_t> cuts_;
  std::vector<Seen> seen_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace download_test
