// The archive's lock through an open file, and whether a folder is on a share:
// the same cases on Linux and on Windows.
#include "archive/lock_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "archive/shared_file_system.h"

namespace pixhoard {
namespace {

namespace fs = std::filesystem;

class LockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("pixhoard-lock-file-" + std::to_string(std::random_device{}()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string at(const std::string& name) const {
    const std::u8string text = (root_ / name).generic_u8string();
    return std::string(text.begin(), text.end());
  }

  fs::path root_;
};

TEST_F(LockFileTest, OneHolderAtATimeAndTheNextFindsItsText) {
  const std::string path = at("lock");
  auto first = std::make_unique<LockFile>();
  ASSERT_EQ(first->take(path), 0);
  first->write("1234\n");

  // A second opening, in this very process, is turned away and reads who holds it.
  LockFile second;
  EXPECT_EQ(second.take(path), EWOULDBLOCK);
  EXPECT_EQ(second.text(), "1234\n");

  first.reset();
  LockFile third;
  EXPECT_EQ(third.take(path), 0);
  third.write(std::to_string(current_process_id()) + "\n");
  EXPECT_EQ(third.text(), std::to_string(current_process_id()) + "\n");
}

TEST_F(LockFileTest, ShorterTextReplacesLongerWhole) {
  LockFile lock;
  ASSERT_EQ(lock.take(at("lock")), 0);
  lock.write("1234567890\n");
  lock.write("42\n");
  EXPECT_EQ(lock.text(), "42\n");
}

TEST_F(LockFileTest, RefusesWhatIsNoPlainFile) {
  fs::create_directory(root_ / "a folder");
  LockFile folder;
  EXPECT_NE(folder.take(at("a folder")), 0);
  LockFile missing_parent;
  EXPECT_EQ(missing_parent.take(at("no such folder/lock")), ENOENT);

  // A link placed at the lock's name could make the run write through it.
  std::ofstream(root_ / "elsewhere") << "keep";
  std::error_code error;
  fs::create_symlink(root_ / "elsewhere", root_ / "linked", error);
  if (error) GTEST_SKIP() << "cannot make a link here: " << error.message();
  LockFile linked;
  EXPECT_NE(linked.take(at("linked")), 0);
  EXPECT_EQ(fs::file_size(root_ / "elsewhere"), 4u);
}

TEST_F(LockFileTest, ALocalFolderIsNoShare) {
  EXPECT_EQ(shared_file_system(at("")), std::nullopt);
  EXPECT_EQ(shared_file_system(at("no such folder")), std::nullopt);
}

}  // namespace
}  // namespace pixhoard
