#pragma once
// Where the access token is kept between runs. The token never expires and
// reads every private photo, so it is a secret: never in the plain settings
// file, never logged.

#include <map>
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
  // Where what was last loaded or saved is kept, for the user to read: the
  // keyring (kKeyringPlace) or a file's path; empty before either.
  virtual std::string kept_in() const { return {}; }
  // What the user should be told of where the last save went (a keyring
  // that refused it); empty when it went where it was meant to.
  virtual std::string warning() const { return {}; }
};

inline constexpr const char* kKeyringPlace = "the keyring";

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
  // Deletes the file when it holds this key's entry (or one that cannot be
  // read); another key's is left alone.
  void erase(const std::string& consumer_key) override;
  std::string kept_in() const override { return path_; }

  const std::string& path() const { return path_; }

 private:
  std::optional<std::map<std::string, std::string>> read_values() const;

  std::string path_;
};

}  // namespace pixhoard::v2
