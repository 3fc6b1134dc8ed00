#pragma once
// A token store chosen at its first use, not when the account is made:
// choosing may wait for the keyring to answer, which a window must not do at
// start-up. The window's Login (a worker thread) and its Preferences (the
// window's thread) share one: its calls take turns.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "service/v2/keyring_token_store.h"

namespace pixhoard::v2 {

class LazyTokenStore : public TokenStore {
 public:
  explicit LazyTokenStore(std::function<ChosenTokenStore()> choose) : choose_(std::move(choose)) {}

  std::optional<AccessToken> load(const std::string& consumer_key) override;
  void save(const std::string& consumer_key, const AccessToken& token) override;
  void erase(const std::string& consumer_key) override;

  // The chosen store's warning, or that of its last save; empty before the first use.
  std::string warning() const override;
  std::string kept_in() const override;

 private:
  // With mutex_ held.
  TokenStore& chosen();

  std::function<ChosenTokenStore()> choose_;
  mutable std::mutex mutex_;
  ChosenTokenStore chosen_;
};

}  // namespace pixhoard::v2
