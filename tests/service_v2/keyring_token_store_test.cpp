// The access token in a keyring: a private bus and keyring daemon of the test's
// own, never the user's. Skipped where the machine has neither program.

#include "service/v2/keyring_token_store.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

#include "private_keyring.h"

namespace pixhoard::v2 {
namespace {

// One application and one private keyring for the suite: QtDBus keeps one
// session connection per process, which must not outlive its bus.
class KeyringTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance() == nullptr) {
      app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    keyring_ = std::make_unique<PrivateKeyring>();
  }
  static void TearDownTestSuite() {
    keyring_.reset();
    app_.reset();
  }
  static const PrivateKeyring& keyring() { return *keyring_; }

 private:
  static inline int argc_ = 1;
  static inline char name_[16] = "keyring_test";
  static inline char* argv_[2] = {name_, nullptr};
  static inline std::unique_ptr<QCoreApplication> app_;
  static inline std::unique_ptr<PrivateKeyring> keyring_;
};

TEST_F(KeyringTest, KeepsTheTokenPerApplicationKey) {
  if (!keyring().running()) GTEST_SKIP() << keyring().problem();

  const ChosenTokenStore chosen = choose_token_store("/nonexistent/access-token");
  EXPECT_EQ(chosen.warning, "");
  ASSERT_NE(dynamic_cast<KeyringTokenStore*>(chosen.store.get()), nullptr);

  KeyringTokenStore store("pixhoard-test");
  EXPECT_FALSE(store.load("key").has_value());
  store.save("key", {"tok", "sec ret"});
  const auto loaded = KeyringTokenStore("pixhoard-test").load("key");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->token, "tok");
  EXPECT_EQ(loaded->secret, "sec ret");
  EXPECT_FALSE(store.load("other key").has_value());
  store.erase("key");
  EXPECT_FALSE(store.load("key").has_value());
}

// A sign-in kept in the file (made where no keyring answered: a server, cron)
// is still found once a session with a keyring is there, and forgotten with
// the keyring's; one in the keyring comes first.
TEST_F(KeyringTest, TheFilesSignInIsFoundWhileAKeyringAnswers) {
  if (!keyring().running()) GTEST_SKIP() << keyring().problem();
  char pattern[] = "/tmp/pixhoard-kept-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string file = std::string(pattern) + "/access-token";
  FileTokenStore(file).save("key", {"file-token", "file-secret"});

  const ChosenTokenStore chosen = choose_token_store(file);
  ASSERT_NE(dynamic_cast<KeyringTokenStore*>(chosen.store.get()), nullptr);
  std::optional<AccessToken> loaded = chosen.store->load("key");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->token, "file-token");
  EXPECT_EQ(loaded->secret, "file-secret");
  EXPECT_FALSE(chosen.store->load("other key").has_value());

  chosen.store->save("key", {"keyring-token", "keyring-secret"});
  loaded = chosen.store->load("key");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->token, "keyring-token");

  chosen.store->erase("key");
  EXPECT_FALSE(chosen.store->load("key").has_value());
  EXPECT_FALSE(FileTokenStore(file).load("key").has_value());
  std::filesystem::remove_all(pattern);
}

// Where no keyring can answer (here: no event loop to wait for one in), the
// file takes the token, and the user is told so.
TEST(KeyringFallback, TheFileWithAWarning) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  const ChosenTokenStore chosen = choose_token_store("/settings/access-token");
  ASSERT_NE(dynamic_cast<FileTokenStore*>(chosen.store.get()), nullptr);
  EXPECT_EQ(static_cast<FileTokenStore*>(chosen.store.get())->path(), "/settings/access-token");
  EXPECT_NE(chosen.warning.find("/settings/access-token"), std::string::npos) << chosen.warning;
  EXPECT_NE(chosen.warning.find("No keyring"), std::string::npos) << chosen.warning;
}

}  // namespace
}  // namespace pixhoard::v2
