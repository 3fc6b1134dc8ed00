#include "service/v2/lazy_token_store.h"

namespace pixhoard::v2 {

TokenStore& LazyTokenStore::chosen() {
  if (!chosen_.store) chosen_ = choose_();
  if (!chosen_.store) throw TokenStoreError("No place to keep the sign-in was found.");
  return *chosen_.store;
}

std::optional<AccessToken> LazyTokenStore::load(const std::string& consumer_key) {
  return chosen().load(consumer_key);
}

void LazyTokenStore::save(const std::string& consumer_key, const AccessToken& token) {
  chosen().save(consumer_key, token);
}

void LazyTokenStore::erase(const std::string& consumer_key) { chosen().erase(consumer_key); }

}  // namespace pixhoard::v2
