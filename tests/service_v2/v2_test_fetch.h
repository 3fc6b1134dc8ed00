/*
 * Builds a Fetch for tests that makes one blocking libcurl request per call, sending the given
 * header lines and trusting only the given CA file. Two callbacks collect the reply body and the
 * reply headers. A transport failure becomes an HttpError carrying only curl's message. Any status
 * outside 200 to 299 becomes an HttpError that also carries the status, the body and the headers.
 */
#pragma once
// TEMPORARY until the HTTP client takes request headers.
#include <curl/curl.h>
#include <cctype>
#include "service/http_client.h"
#include "service/v2/v2_request.h"
namespace pixhoard::v2 {
inline Fetch test_fetch(std::string ca_file) {
  // The CA path is captured by value, so the returned function stays usable after the caller's
  // string is gone.
  return [ca_file](const std::string& url, const std::vector<std::string>& headers) {
    CURL* easy = curl_easy_init();
    std::string body;
    HttpError::Headers reply_headers;
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str());
    // The unary plus turns the captureless lambda into a plain function pointer, which is what
    // curl_easy_setopt's variadic argument must receive.
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
      static_cast<std::string*>(u)->append(d, s * n); return s * n; });
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    // Each line such as "Content-Type: text/plain\r\n" is stored with its name lowercased and its
    // value stripped of leading spaces and trailing CR/LF. Lines without a colon, such as the
    // status line and the blank last line, are skipped.
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
      std::string line(d, s * n);
      auto c = line.find(':');
      if (c != std::string::npos) {
        std::string name = line.substr(0, c);
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::string value = line.substr(c + 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        static_cast<HttpError::Headers*>(u)->emplace_back(name, value);
      }
      return s * n; });
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reply_headers);
    const CURLcode code = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // The status is read and both handles are freed before either throw, so neither error path
    // leaks the list or the easy handle.
    curl_slist_free_all(list);
    curl_easy_cleanup(easy);
    if (code != CURLE_OK) throw HttpError(curl_easy_strerror(code));
    if (status < 200 || status > 299) throw HttpError("HTTP/1.1 " + std::to_string(status), static_cast<int>(status), body, reply_headers);
    return body;
  };
}
}
