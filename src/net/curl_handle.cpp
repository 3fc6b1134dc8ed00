/*
 * Owns one curl easy handle together with its two header lists and its error buffer. Each set_
 * call builds a new list, points the handle at it and only then frees the old one, so curl never
 * holds a freed list. Moves hand over all four pointers and leave the source empty, so the
 * source's destructor frees nothing.
 */
#include "net/curl_handle.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace pixhoard {
namespace {

curl_slist* make_list(const std::vector<std::string>& lines) {
  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    curl_slist* longer = curl_slist_append(list, line.c_str());
    // When curl_slist_append fails, the lines gathered so far are freed here before throwing. An
    // empty vector returns null, which clears the option.
    if (longer == nullptr) {
      curl_slist_free_all(list);
      throw std::runtime_error("Out of memory for the request headers.");
    }
    list = longer;
  }
  return list;
}

}  // namespace

CurlHandle::CurlHandle() : easy_(curl_easy_init()), error_(new char[CURL_ERROR_SIZE]) {
  if (easy_ == nullptr) throw std::runtime_error("Could not create a curl handle.");
  // The buffer starts empty, so a call before any failure reports no detail.
  error_[0] = '\0';
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_.get());
}

CurlHandle::~CurlHandle() { release(); }

CurlHandle::CurlHandle(CurlHandle&& other) noexcept
    : easy_(std::exchange(other.easy_, nullptr)),
      headers_(std::exchange(other.headers_, nullptr)),
      proxy_headers_(std::exchange(other.proxy_headers_, nullptr)),
      error_(std::move(other.error_)) {}

CurlHandle& CurlHandle::operator=(CurlHandle&& other) noexcept {
  if (this != &other) {
    release();
    easy_ = std::exchange(other.easy_, nullptr);
    headers_ = std::exchange(other.headers_, nullptr);
    proxy_headers_ = std::exchange(other.proxy_headers_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

void CurlHandle::release() {
  // The handle first: it still points at the lists.
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  curl_slist_free_all(headers_);
  curl_slist_free_all(proxy_headers_);
  easy_ = nullptr;
  headers_ = nullptr;
  proxy_headers_ = nullptr;
}

void CurlHandle::set_headers(const std::vector<std::string>& lines) {
  curl_slist* list = make_list(lines);
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, list);
  // The old list is freed only after curl has been pointed at the new one.
  curl_slist_free_all(headers_);
  headers_ = list;
}

void CurlHandle::set_proxy_headers(const std::vector<std::string>& lines) {
  curl_slist* list = make_list(lines);
  curl_easy_setopt(easy_, CURLOPT_PROXYHEADER, list);
  curl_slist_free_all(proxy_headers_);
  proxy_headers_ = list;
}

std::string CurlHandle::error_detail() const {
  // A moved-from object has no buffer.
  if (!error_) return {};
  // strnlen caps the read at the buffer size, even if curl left no terminator.
  return std::string(error_.get(), strnlen(error_.get(), CURL_ERROR_SIZE));
}

void CurlHandle::clear_error_detail() {
  if (error_) error_[0] = '\0';
}

}  // namespace pixhoard
