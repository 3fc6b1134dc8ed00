// The access token in the Windows Credential Manager (under Wine, the test
// prefix's own): what tests/service_v2/keyring_token_store_test.cpp checks with
// a private keyring on Linux.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "service/v2/keyring_token_store.h"

namespace pixhoard::v2 {
namespace {

// A service name of the test's own: never the user's real entries.
std::string test_service() {
  return "pixhoard-test-" + std::to_string(std::random_device{}());
}

TEST(CredentialManager, KeepsTheTokenPerApplicationKey) {
  KeyringTokenStore store(test_service());
  std::string why;
  ASSERT_TRUE(store.available(&why)) << why;
  EXPECT_FALSE(store.load("key").has_value());
  store.save("key", {"tok", "sec ret \xc3\xa9t\xc3\xa9"});
  const auto loaded = store.load("key");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->token, "tok");
  EXPECT_EQ(loaded->secret, "sec ret \xc3\xa9t\xc3\xa9");
  EXPECT_FALSE(store.load("other key").has_value());
  store.erase("key");
  EXPECT_FALSE(store.load("key").has_value());
  store.erase("key");  // nothing to forget is no failure
}

TEST(CredentialManager, RefusesATokenItCouldNotReadBack) {
  KeyringTokenStore store(test_service());
  const AccessToken unusable[] = {{"", "secret"}, {"token", ""}, {"to\nken", "secret"}};
  for (const AccessToken& token : unusable) {
    EXPECT_THROW(store.save("key", token), TokenStoreError);
  }
  EXPECT_FALSE(store.load("key").has_value());
}

TEST(CredentialManager, IsChosenOverTheFile) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("pixhoard-token-" + test_service());
  const ChosenTokenStore chosen = choose_token_store(file.generic_string());
  EXPECT_EQ(chosen.warning, "");
  EXPECT_NE(dynamic_cast<KeyringTokenStore*>(chosen.store.get()), nullptr);
}

// The file's Windows form is not built yet: it must say so, not pass for kept.
TEST(CredentialManager, TheFileFailsAloudOnWindows) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("pixhoard-token-" + test_service());
  FileTokenStore store(file.generic_string());
  EXPECT_FALSE(store.load("key").has_value());
  EXPECT_THROW(store.save("key", {"tok", "sec"}), TokenStoreError);
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace pixhoard::v2
