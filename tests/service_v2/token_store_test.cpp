// The access token's file for where no keyring runs: the user's alone, from the
// moment it exists.

#include "service/v2/token_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pixhoard::v2 {
namespace {

namespace fs = std::filesystem;

class TokenFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pixhoard-token-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    path_ = (dir_ / "settings" / "access-token").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  static mode_t mode_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(TokenFileTest, KeepsTheTokenForItsKeyOnly) {
  FileTokenStore store(path_);
  EXPECT_FALSE(store.load("key").has_value());
  store.save("key", {"tok", "sec=ret"});
  const auto loaded = FileTokenStore(path_).load("key");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->token, "tok");
  EXPECT_EQ(loaded->secret, "sec=ret");
  EXPECT_FALSE(store.load("another key").has_value());
  store.save("key", {"tok2", "sec2"});
  EXPECT_EQ(store.load("key")->token, "tok2");
  store.erase("key");
  EXPECT_FALSE(store.load("key").has_value());
  store.erase("key");  // nothing left to delete is no fault
}

// Even a umask that lets everyone read new files leaves the token to the user.
TEST_F(TokenFileTest, CreatedForTheUserAlone) {
  const mode_t saved = ::umask(0);
  FileTokenStore store(path_);
  store.save("key", {"tok", "sec"});
  ::umask(saved);
  EXPECT_EQ(mode_of(path_), 0600u);
  EXPECT_FALSE(fs::exists(path_ + ".new"));
}

TEST_F(TokenFileTest, AFileOthersMayReadIsNotTrusted) {
  FileTokenStore store(path_);
  store.save("key", {"tok", "sec"});
  ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
  try {
    store.load("key");
    FAIL() << "loaded";
  } catch (const TokenStoreError& error) {
    EXPECT_NE(std::string(error.what()).find("other users"), std::string::npos);
    EXPECT_EQ(std::string(error.what()).find("sec"), std::string::npos);  // no secret in a message
  }
}

TEST_F(TokenFileTest, ALeftoverTemporaryFileIsReplaced) {
  fs::create_directories(fs::path(path_).parent_path());
  std::ofstream(path_ + ".new") << "garbage";
  ASSERT_EQ(::chmod((path_ + ".new").c_str(), 0666), 0);
  FileTokenStore(path_).save("key", {"tok", "sec"});
  EXPECT_EQ(mode_of(path_), 0600u);
  EXPECT_EQ(FileTokenStore(path_).load("key")->secret, "sec");
}

TEST_F(TokenFileTest, DamagedFilesAndUnusableTokens) {
  FileTokenStore store(path_);
  EXPECT_THROW(store.save("key", {"tok\nconsumer_key=x", "sec"}), TokenStoreError);
  EXPECT_THROW(store.save("key", {"", "sec"}), TokenStoreError);
  EXPECT_FALSE(fs::exists(path_));
  fs::create_directories(fs::path(path_).parent_path());
  {
    std::ofstream(path_) << "consumer_key=key\noauth_token=tok\n";
  }
  ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
  EXPECT_THROW(store.load("key"), TokenStoreError);
  fs::remove(path_);
  fs::create_directory(path_);
  EXPECT_THROW(store.load("key"), TokenStoreError);
}

}  // namespace
}  // namespace pixhoard::v2
