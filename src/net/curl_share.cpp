/*
 * Creates a curl share for cookies, DNS answers and TLS sessions. Its static lock and unlock
 * callbacks find this object through the user data and lock the mutex for whichever kind of data
 * curl names.
 */
#include "net/curl_share.h"

#include <stdexcept>

namespace pixhoard {

CurlShare::CurlShare() : share_(curl_share_init()) {
  if (share_ == nullptr) throw std::runtime_error("Could not create a curl share.");
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlShare::lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlShare::unlock);
  // curl keeps this address, so the object must not move; copying is deleted and no move is
  // declared.
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

CurlShare::~CurlShare() { curl_share_cleanup(share_); }

std::mutex& CurlShare::mutex_for(curl_lock_data data) {
  const auto index = static_cast<std::size_t>(data);
  // A kind beyond the array falls back to mutex 0, so its lock and unlock still pair on the same
  // mutex.
  return mutexes_.at(index < mutexes_.size() ? index : 0);
}

void CurlShare::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<CurlShare*>(self)->mutex_for(data).lock();
}

void CurlShare::unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<CurlShare*>(self)->mutex_for(data).unlock();
}

}  // namespace pixhoard
