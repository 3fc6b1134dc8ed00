/*
 * Defers the choice of token store to the first load, save or erase, and serialises every call on
 * one mutex. warning and kept_in never trigger the choice.
 */
#include "service/v2/lazy_token_store.h"

namespace pixhoard::v2 {

TokenStore& LazyTokenStore::chosen() {
  if (!chosen_.store) chosen_ = choose_();
  // A chooser that returns no store makes this call throw, and the chooser is called again at the
  // next use.
  if (!chosen_.store) throw TokenStoreError("No place to keep the sign-in was found.");
  return *chosen_.store;
}

std::optional<AccessToken> LazyTokenStore::load(const std::string& consumer_key) {
  const std::lock_guard lock(mutex_);
  return chosen().load(consumer_key);
}

void LazyTokenStore::save(const std::string& consumer_key, const AccessToken& token) {
  const std::lock_guard lock(mutex_);
  chosen().save(consumer_key, token);
}

void LazyTokenStore::erase(const std::string& consumer_key) {
  const std::lock_guard lock(mutex_);
  chosen().erase(consumer_key);
}

std::string LazyTokenStore::warning() const {
  const std::lock_guard lock(mutex_);
  // A warning from the choice itself wins; otherwise the chosen store's own warning is used, as
  // after a save that fell back to its file.
  if (!chosen_.warning.empty() || !chosen_.store) return chosen_.warning;
  return chosen_.store->warning();
}

std::string LazyTokenStore::kept_in() const {
  const std::lock_guard lock(mutex_);
  return chosen_.store ? chosen_.store->kept_in() : std::string();
}

}  // namespace pixhoard::v2
