#pragma once
// The baselines' client: the program's requests as plainly as libcurl makes
// them, one easy handle per side with its connection kept, and each file
// stored as durably as the program stores it.

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The names reach the disk too, once for a whole folder.
inline void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced) throw std::runtime_error("cannot sync " + folder.string());
}

class CurlLoop {
 public:
  explicit CurlLoop(const std::string& ca_file) {
    for (CURL* handle : {secure_, plain_}) {
      curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file.c_str());
    }
  }
  ~CurlLoop() {
    curl_easy_cleanup(secure_);
    curl_easy_cleanup(plain_);
  }
  CurlLoop(const CurlLoop&) = delete;
  CurlLoop& operator=(const CurlLoop&) = delete;

  // A reply's body over HTTPS.
  std::string text(const std::string& url) {
    std::string body;
    curl_easy_setopt(secure_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(secure_, CURLOPT_WRITEFUNCTION, to_string_sink);
    curl_easy_setopt(secure_, CURLOPT_WRITEDATA, &body);
    check(curl_easy_perform(secure_));
    return body;
  }

  // Into a temporary file beside `path`, synced, then renamed over it.
  void file(const std::string& url, const std::filesystem::path& path) {
    const std::filesystem::path part = path.parent_path() / ("." + path.filename().string() + ".part");
    std::FILE* out = std::fopen(part.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot create " + part.string());
    curl_easy_setopt(plain_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(plain_, CURLOPT_WRITEFUNCTION, to_file_sink);
    curl_easy_setopt(plain_, CURLOPT_WRITEDATA, out);
    const CURLcode result = curl_easy_perform(plain_);
    const bool written = std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
    std::fclose(out);
    check(result);
    if (!written || ::rename(part.c_str(), path.c_str()) != 0) {
      throw std::runtime_error("cannot store " + path.string());
    }
  }

 private:
  static std::size_t to_string_sink(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  }
  static std::size_t to_file_sink(char* data, std::size_t size, std::size_t count, void* out) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(out)) * size;
  }
  static void check(CURLcode result) {
    if (result != CURLE_OK) throw std::runtime_error(curl_easy_strerror(result));
  }

  CURL* secure_ = curl_easy_init();
  CURL* plain_ = curl_easy_init();
};

}  // namespace bench
