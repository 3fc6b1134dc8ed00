// The access token's file for where no keyring runs: the user's alone, from the
// moment it exists.

#include "service/v2/token_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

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

  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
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
// The one file holds one key's entry: forgetting another key (the old one,
// once a new key's entry has replaced it) leaves it, and a file that cannot
// be trusted goes.
TEST_F(TokenFileTest, ForgettingAKeyLeavesAnotherKeysEntry) {
  FileTokenStore store(path_);
  store.save("key A", {"tok A", "sec A"});
  store.save("key B", {"tok B", "sec B"});
  store.erase("key A");
  ASSERT_TRUE(store.load("key B").has_value());
  EXPECT_EQ(store.load("key B")->secret, "sec B");
  store.erase("key B");
  EXPECT_FALSE(fs::exists(path_));

  store.save("key A", {"tok A", "sec A"});
  ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
  store.erase("key B");
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(TokenFileTest, CreatedForTheUserAlone) {
  const mode_t saved = ::umask(0);
  FileTokenStore store(path_);
  store.save("key", {"tok", "sec"});
  ::umask(saved);
  EXPECT_EQ(mode_of(path_), 0600u);
  EXPECT_FALSE(fs::exists(path_ + ".new"));
}

// What may stand at the token's name or its temporary file's: only a file of
// the user's own, for the user alone, is read; nothing else is trusted or
// followed, and what stands there is left as it was.
TEST_F(TokenFileTest, OnlyAPrivateFileOfTheUsersOwnIsUsed) {
  enum class Step { Load, Save };
  enum class Setup { Mode, OtherOwner, LinkAtFile, LinkAtTemporary };
  const struct {
    const char* name;
    Setup setup;
    mode_t mode;  // the stored file's (for a link: its target's)
    Step step;
    const char* refusal;  // "" when the step succeeds
  } cases[] = {
      {"user only", Setup::Mode, 0600, Step::Load, ""},
      {"user read only", Setup::Mode, 0400, Step::Load, ""},
      {"others read", Setup::Mode, 0644, Step::Load, "may be read by other users"},
      {"group read", Setup::Mode, 0640, Step::Load, "may be read by other users"},
      {"group write", Setup::Mode, 0620, Step::Load, "may be read by other users"},
      {"others execute", Setup::Mode, 0601, Step::Load, "may be read by other users"},
      {"another user's", Setup::OtherOwner, 0600, Step::Load, "belongs to another user"},
      {"link at the file, read", Setup::LinkAtFile, 0600, Step::Load, "is a symbolic link"},
      {"link at the file, written", Setup::LinkAtFile, 0600, Step::Save, "is a symbolic link"},
      {"link at the temporary file", Setup::LinkAtTemporary, 0600, Step::Save,
       "is a symbolic link"},
  };
  const std::string elsewhere = (dir_ / "elsewhere").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    FileTokenStore(path_).save("key", {"tok", "sec"});
    std::string linked;  // the name that holds a link, and the file it points at
    switch (c.setup) {
      case Setup::Mode:
        break;
      case Setup::OtherOwner:
        // Only root may give a file away; a root run is what this guards against.
        if (::chown(path_.c_str(), 65534, 65534) != 0) {
          std::cout << "[  NOTE    ] not root: the other owner's row is not run\n";
          continue;
        }
        break;
      case Setup::LinkAtFile:
      case Setup::LinkAtTemporary:
        fs::rename(path_, elsewhere);
        linked = c.setup == Setup::LinkAtFile ? path_ : path_ + ".new";
        fs::create_symlink(elsewhere, linked);
        break;
    }
    const std::string stored = c.setup == Setup::LinkAtFile || c.setup == Setup::LinkAtTemporary
                                   ? elsewhere
                                   : path_;
    ASSERT_EQ(::chmod(stored.c_str(), c.mode), 0);
    const std::string before = read(stored);
    std::string refusal;
    try {
      if (c.step == Step::Load) {
        const auto loaded = FileTokenStore(path_).load("key");
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->secret, "sec");
      } else {
        FileTokenStore(path_).save("key", {"new tok", "new sec"});
      }
    } catch (const TokenStoreError& error) {
      refusal = error.what();
    }
    if (*c.refusal == '\0') {
      EXPECT_EQ(refusal, "");
      continue;
    }
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(linked.empty() ? path_ : linked), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find("sec"), std::string::npos) << refusal;  // no secret in a message
    // Nothing refused is changed, moved or written through.
    EXPECT_EQ(read(stored), before);
    EXPECT_EQ(mode_of(stored), c.mode);
    if (!linked.empty()) {
      EXPECT_TRUE(fs::is_symlink(linked));
    }
    EXPECT_FALSE(fs::exists(path_ + ".new") && !fs::is_symlink(path_ + ".new"));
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
