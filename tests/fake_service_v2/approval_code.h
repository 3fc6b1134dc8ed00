#pragma once
// The six digits the fake's approval page shows, read from the page as a
// browser would fetch it: the user's part of a sign-in, for tests that drive
// a front end through one.

#include <string>

#include "net/http_client.h"

namespace pixhoard::fake_v2 {

// "" when the page shows no code.
inline std::string code_on_approval_page(const std::string& page_url, const std::string& ca_file) {
  HttpClient browser(HttpClient::Options{ca_file, {}});
  browser.set_transport(Transport::Tls);
  const std::string page = browser.fetch_text(page_url);
  const std::string open = "<span id=\"code\">";
  const std::size_t at = page.find(open);
  if (at == std::string::npos) return {};
  return page.substr(at + open.size(), 6);
}

}  // namespace pixhoard::fake_v2
