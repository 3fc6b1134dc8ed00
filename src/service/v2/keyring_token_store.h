#pragma once
// The access token in the system's keyring, one entry per application key: on
// Linux the desktop's (the Secret Service, KWallet) through QtKeychain, whose
// calls wait for the keyring's answer and need a QCoreApplication; on Windows
// the user's Credential Manager. The platform's half is
// keyring_token_store_posix.cpp or keyring_token_store_windows.cpp.

#include <memory>
#include <string>

#include "service/v2/token_store.h"

namespace pixhoard::v2 {

class KeyringTokenStore : public TokenStore {
 public:
  // Entries are kept under this service name (the application's). With
  // `file_path`, a sign-in kept in that file (a login made where no keyring
  // answered, on a server or under cron) is found too when the keyring has
  // none or cannot be read (locked when a timer fires), and forgotten with it.
  explicit KeyringTokenStore(std::string service = "Pixhoard", std::string file_path = {})
      : service_(std::move(service)), file_path_(std::move(file_path)) {}

  // Whether a keyring answers at all; on false, `why` says what the keyring
  // library reported.
  bool available(std::string* why = nullptr);

  std::optional<AccessToken> load(const std::string& consumer_key) override;
  void save(const std::string& consumer_key, const AccessToken& token) override;
  void erase(const std::string& consumer_key) override;

 private:
  std::optional<AccessToken> load_from_keyring(const std::string& consumer_key);
  // The platform's keyring entry `key` under the service name: its bytes,
  // nothing when there is none. Throw TokenStoreError saying what failed.
  std::optional<std::string> read_entry(const std::string& key);
  void write_entry(const std::string& key, const std::string& data);
  // No entry is no failure.
  void delete_entry(const std::string& key);

  std::string service_;
  std::string file_path_;
};

// The keyring where one answers, else the file beside the settings (`file_path`)
// with a warning for the user to read once; `warning` is empty with a keyring.
struct ChosenTokenStore {
  std::unique_ptr<TokenStore> store;
  std::string warning;
};
ChosenTokenStore choose_token_store(const std::string& file_path);

}  // namespace pixhoard::v2
