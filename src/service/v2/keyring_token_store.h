#pragma once
// The access token in the system's keyring, one entry per application key: on
// Linux the desktop's (the Secret Service, KWallet) through QtKeychain, on
// Windows the user's Credential Manager. Its calls go through ask_keyring
// (keyring_thread.h), which waits a bounded time for the answer.

#include <memory>
#include <string>

#include "service/v2/token_store.h"

namespace pixhoard::v2 {

class KeyringTokenStore : public TokenStore {
 public:
  // Entries are kept under this service name (the application's). With
  // `file_path`, what is kept in that file (saved where no keyring answered,
  // on a server or under cron) is found too when the keyring has none or
  // cannot be read (locked when a timer fires), and forgotten with it; and a
  // save the keyring refuses goes to the file, with a warning.
  explicit KeyringTokenStore(std::string service = "Pixhoard", std::string file_path = {})
      : service_(std::move(service)), file_path_(std::move(file_path)) {}

  // Whether a keyring answers at all; on false, `why` has the keyring
  // library's own words, for a log.
  bool available(std::string* why = nullptr);

  std::optional<AccessToken> load(const std::string& consumer_key) override;
  void save(const std::string& consumer_key, const AccessToken& token) override;
  void erase(const std::string& consumer_key) override;
  std::string kept_in() const override { return kept_in_; }
  std::string warning() const override { return warning_; }

 private:
  std::optional<AccessToken> load_from_keyring(const std::string& consumer_key);

  std::string service_;
  std::string file_path_;
  std::string kept_in_;
  std::string warning_;
};

// The keyring where one answers, else the file beside the settings (`file_path`)
// with a warning for the user to read once; `warning` is empty with a keyring.
struct ChosenTokenStore {
  std::unique_ptr<TokenStore> store;
  std::string warning;
};
ChosenTokenStore choose_token_store(const std::string& file_path);

// The warning of a store that chose the file: `what` ("the sign-in") is kept there.
std::string no_keyring_warning(const std::string& what, const std::string& file_path);

}  // namespace pixhoard::v2
