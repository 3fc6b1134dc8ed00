#pragma once
// What the HTTP client's tests share: a fake service with a client that trusts
// it, and small helpers for bodies, files and error texts.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "fake_service/fake_service.h"
#include "net/http_client.h"

namespace pixhoard::http_test {

using namespace std::chrono_literals;

// The first line of an error text; curl's detail may follow on the next.
inline std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// Every byte value, over and over: a body that survives no text conversion.
inline std::string binary_body(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return body;
}

struct TempFile {
  std::FILE* file = std::tmpfile();
  ~TempFile() {
    if (file != nullptr) std::fclose(file);
  }
  std::string contents() const {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    return text;
  }
};

// A port on loopback that nothing listens on.
inline int closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

inline std::string error_of(const std::function<void()>& request) {
  try {
    request();
  } catch (const HttpError& error) {
    return error.what();
  }
  return "(no error)";
}

// A fake service and a client that trusts its CA, with limits of one second.
class ServiceFixture : public ::testing::Test {
 protected:
  ServiceFixture() { client.set_transport(Transport::Tls); }

  std::string plain(const std::string& path) const { return service.http_base() + path; }
  std::string secure(const std::string& path) const { return service.https_base() + path; }

  fake::FakeService service{fake::TestCertificates::get()};
  HttpClient client{HttpClient::Options{fake::TestCertificates::get().ca_file, {1000ms, 1000ms}}};
};

}  // namespace pixhoard::http_test
