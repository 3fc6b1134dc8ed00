#pragma once
// One owner for one curl easy handle: the handle, the header lists it points at
// and the buffer curl writes its error detail into. Move-only, so exactly one
// object ever frees them.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

namespace pixhoard {

class CurlHandle {
 public:
  CurlHandle();  // throws std::runtime_error when curl cannot make a handle
  ~CurlHandle();
  CurlHandle(CurlHandle&& other) noexcept;
  CurlHandle& operator=(CurlHandle&& other) noexcept;
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;

  CURL* get() const { return easy_; }

  // Replace the request headers (CURLOPT_HTTPHEADER) or the headers for the
  // proxy only (CURLOPT_PROXYHEADER); an empty list sets none.
  void set_headers(const std::vector<std::string>& lines);
  void set_proxy_headers(const std::vector<std::string>& lines);

  // curl's own detail for the last failure, "" when it gave none.
  std::string error_detail() const;
  void clear_error_detail();

 private:
  void release();

  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
  curl_slist* proxy_headers_ = nullptr;
  // On the heap so that its address, which curl keeps, survives a move.
  std::unique_ptr<char[]> error_;
};

}  // namespace pixhoard
