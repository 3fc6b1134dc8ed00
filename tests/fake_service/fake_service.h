#pragma once
// A local fake of the photo service: the five REST methods over HTTPS and plain
// HTTP on ephemeral loopback ports, image files on the plain side, a record of
// every request, and faults on demand.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pixhoard::fake {

// A CA and a server certificate for 127.0.0.1 and localhost, made once per
// process in a temporary folder (nothing secret is committed).
struct TestCertificates {
  std::string dir;
  std::string ca_file;    // PEM of the CA: what a client trusts
  std::string cert_file;  // server certificate, signed by the CA
  std::string key_file;
  static const TestCertificates& get();
  // A second, unrelated CA and a server certificate signed by it.
  static const TestCertificates& untrusted();
};

struct Image {
  std::string id;
  std::string file_name;  // last segment of its OriginalURL
  std::string data;       // the file's bytes
};

struct Album {
  std::string id;
  std::string title;
  std::optional<std::string> category;  // nullopt: no Category element
  std::vector<Image> images{};
};

struct Account {
  std::string email;
  std::string password;
  std::string api_key;
  std::vector<Album> albums{};
};

struct RecordedRequest {
  std::string scheme;  // "https" or "http": the side that took it
  std::string method;  // "GET"
  std::string path;    // percent-decoded
  std::string query;   // raw, as sent
  std::multimap<std::string, std::string> params;   // query, percent-decoded
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string param(const std::string& name) const;  // first value or ""
  std::string header(const std::string& lower_name) const;
  std::string target;  // request target as sent: path and query, nothing decoded
};

// What to do instead of the normal reply. Status and headers apply to every kind;
// the Content-Type is "text/xml" unless `headers` names one. Behaviours given for
// the same method or path apply in turn, each for `times` requests.
struct Behaviour {
  enum class Kind {
    Reply,        // status, headers and body as given
    ShortBody,    // declare Content-Length of body, send `cut_after` bytes (fewer than
                  // the body's), close
    DropMidBody,  // chunked: send `cut_after` bytes, then drop the connection
    Stall,        // send headers (and `cut_after` bytes of body), then send nothing for
                  // `stall`; then the rest of the body. With no body left after
                  // `cut_after` it is chunked. release(), clear_behaviours() and the
                  // destructor end a stall at once and drop its connection.
    Chunked,      // body in chunks of `cut_after` bytes (0: about four chunks), no
                  // Content-Length
    Slow,         // the whole body with its Content-Length, at `bytes_per_second`
                  // (a tenth of it every 100 ms, or under 10 a second one byte at a
                  // time); release(), clear_behaviours() and
                  // the destructor drop the connection at once
  };
  Kind kind = Kind::Reply;
  int status = 200;
  // e.g. {"Location", "..."}, {"Set-Cookie", "..."}
  std::multimap<std::string, std::string> headers{};
  std::string body{};
  std::size_t cut_after = 0;
  std::chrono::milliseconds stall{0};
  std::size_t bytes_per_second = 0;  // Slow only; at least 1
  int times = -1;  // how many requests it applies to; -1: all
};

class FakeService {
 public:
  // Starts both sides on 127.0.0.1. With `certificates` the HTTPS side uses them.
  FakeService();
  explicit FakeService(const TestCertificates& certificates);
  // Fixed ports (0: any free port); throws std::runtime_error when one is taken.
  FakeService(const TestCertificates& certificates, int https_port, int http_port);
  ~FakeService();  // stops both sides, ends any stall at once
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  std::string host() const { return "127.0.0.1"; }
  int https_port() const;
  int http_port() const;
  std::string ca_file() const;
  std::string https_base() const;  // "https://127.0.0.1:<port>"
  std::string http_base() const;   // "http://127.0.0.1:<port>"

  // Accounts and albums. Image files are served at /photos/<album id>/<file name>
  // (both segments percent-encoded) on both sides, and that URL on the plain side
  // is the image's OriginalURL. Adding an account with a known e-mail replaces it.
  void add_account(const Account& account);
  std::string original_url(const std::string& album_id, const Image& image) const;
  // The OriginalURL the reply gives for this image ID, in place of the default one.
  void set_original_url(const std::string& image_id, const std::string& url);

  // Faults and raw replies. A service method ("smugmug.albums.get") or a path on
  // either side ("/photos/7/a.jpg") answers with `behaviour` instead.
  void on_method(const std::string& method, const Behaviour& behaviour);
  void on_path(const std::string& path, const Behaviour& behaviour);
  void clear_behaviours();  // also ends any stall at once
  // Hold every request for a method (or path) before it is answered, until
  // release() (for cancel tests); each request waits at most `max_wait`, then is
  // answered as usual. The request is recorded before it is held.
  void hold_method(const std::string& method, std::chrono::milliseconds max_wait);
  void hold_path(const std::string& path, std::chrono::milliseconds max_wait);
  // Lets held requests go and ends the holds; also ends any stall.
  void release();
  // Blocks until a request has been held since the last hold_*() call, or
  // `timeout` passes; false on time-out.
  bool wait_until_held(std::chrono::milliseconds timeout);

  // Every reply of either side waits this long before it starts, like a distant
  // server's round trip; 0 (the default) answers at once.
  void set_reply_delay(std::chrono::milliseconds delay);

  // Every request either side took, in order of arrival.
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_for(const std::string& method_or_path) const;
  void clear_requests();
  // Number of TCP connections each side ("https" or "http") has accepted so far.
  int connections_accepted(const std::string& scheme) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Replies in the service's own form, for tests that build them by hand.
std::string ok_reply(const std::string& inner_xml);
std::string fail_reply(int code, const std::string& message);

}  // namespace pixhoard::fake
