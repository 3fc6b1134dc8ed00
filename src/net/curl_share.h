#pragma once
// The data that every thread's curl handle of one client shares: the cookie jar,
// DNS answers and TLS sessions. curl calls back into this object to lock each
// kind of data, so handles on different threads never touch it at once.

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace pixhoard {

class CurlShare {
 public:
  CurlShare();  // throws std::runtime_error when curl cannot make the share
  ~CurlShare();  // every handle that uses the share must be gone by then
  CurlShare(const CurlShare&) = delete;
  CurlShare& operator=(const CurlShare&) = delete;

  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);
  std::mutex& mutex_for(curl_lock_data data);

  CURLSH* share_ = nullptr;
  // One mutex per kind of shared data, so a cookie update does not wait on DNS.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

}  // namespace pixhoard
