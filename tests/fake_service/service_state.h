#pragma once
// The service's own data and the five REST methods: accounts, sessions, albums
// and images, and the XML reply to each call.

#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fake_service/fake_service.h"

namespace pixhoard::fake {

class ServiceState {
 public:
  explicit ServiceState(std::string http_base);

  void add_account(const Account& account);
  void set_original_url(const std::string& image_id, const std::string& url);
  std::string original_url(const std::string& album_id, const Image& image) const;

  // The reply body for one call of the REST endpoint, from its decoded parameters.
  std::string answer(const std::multimap<std::string, std::string>& params);

  // The bytes of an image file, by album ID and file name.
  std::optional<std::string> image_file(const std::string& album_id,
                                        const std::string& file_name) const;

 private:
  std::string login(const std::multimap<std::string, std::string>& params);
  std::string albums(const Account& account) const;
  std::string images(const Account& account, const std::string& album_id) const;
  std::string image_urls(const Account& account, const std::string& image_id) const;
  bool known_api_key(const std::string& key) const;
  std::string new_session_id();

  const std::string http_base_;
  mutable std::mutex mutex_;
  std::vector<Account> accounts_;
  std::map<std::string, std::size_t> sessions_;  // session ID -> index in accounts_
  std::map<std::string, std::string> url_overrides_;
  std::mt19937_64 random_;
};

}  // namespace pixhoard::fake
