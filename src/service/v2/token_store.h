#pragma once
// Where the access token is kept between runs. The token never expires and
// reads every private photo, so it is a secret: never in the plain settings
// file, never logged.

#include <optional>
#include <stdexcept>
#include <string>

#include "service/kept_sign_in.h"
#include "service/v2/v2_sign_in.h"

namespace pixhoard::v2 {

using TokenStoreError = pixhoard::SignInStoreError;

class TokenStore {
 public:
  virtual ~TokenStore() = default;
  // The token stored for this application key, or nothing.
  virtual std::optional<AccessToken> load(const std::string& consumer_key) = 0;
  virtual void save(const std::string& consumer_key, const AccessToken& token) = 0;
  virtual void erase(const std::string& consumer_key) = 0;
};

// A file readable and writable by the user alone, for where no keyring runs.
// It is written beside itself and renamed over, created with mode 0600 from
// the start (never wider, not even for an instant); a file that others may
// read, or that another user owns, is refused rather than trusted, and a
// symbolic link at either name is refused rather than followed.
class FileTokenStore : public TokenStore {
 public:
  explicit FileTokenStore(std::string path) : path_(std::move(path)) {}

  std::optional<AccessToken> load(const std::string& consumer_key) override;
  void save(const std::string& consumer_key, const AccessToken& token) override;
  void erase(const std::string& consumer_key) override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace pixhoard::v2
