// The platform's file operations, the same cases on Linux and on Windows: the
// test checks each step through std::filesystem, not through the code tested.
#include "download/file_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "download/file_size_limit.h"

namespace pixhoard {
namespace {

namespace fs = std::filesystem;

fs::path native(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("pixhoard-file-ops-" + std::to_string(std::random_device{}()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A name under the test's folder, UTF-8 with '/' as the code under test takes it.
  std::string at(const std::string& name) const { return utf8(root_) + "/" + name; }
  fs::path path(const std::string& name) const { return native(at(name)); }

  // Writes `bytes` through create_new; its error.
  static int write_new(const std::string& target, const std::string& bytes) {
    std::FILE* stream = nullptr;
    const int error = file_ops::create_new(target, &stream);
    if (error != 0) return error;
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
    const int synced = file_ops::sync_file(stream);
    std::fclose(stream);
    return synced;
  }

  fs::path root_;
};

// Names from other scripts must survive both ways: the narrow calls of the
// Windows C runtime would turn them into question marks.
TEST_F(FileOpsTest, NewFilesKeepTheirNamesAndNeverReplaceOne) {
  const std::vector<std::string> names = {"plain.jpg", "été.jpg", "写真 1.jpg", "ümlaut ß.png"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_EQ(write_new(at(name), "first " + name), 0);
    EXPECT_EQ(contents(path(name)), "first " + name);
    EXPECT_EQ(write_new(at(name), "second"), EEXIST);
    EXPECT_EQ(contents(path(name)), "first " + name);
  }
  std::vector<std::string> listed;
  ASSERT_EQ(file_ops::list_folder(utf8(root_), &listed), 0);
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

TEST_F(FileOpsTest, ReadsWhatWasWritten) {
  const std::string bytes("\x89PNG\r\n\x1a\n\0tail", 13);
  put(path("写真.png"), bytes);
  std::FILE* stream = nullptr;
  ASSERT_EQ(file_ops::open_for_reading(at("写真.png"), &stream), 0);
  std::string read(64, '\0');
  read.resize(std::fread(read.data(), 1, read.size(), stream));
  std::fclose(stream);
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(file_ops::open_for_reading(at("missing.png"), &stream), ENOENT);
}

TEST_F(FileOpsTest, RenameWithoutReplacingLeavesATakenNameAlone) {
  put(path("part"), "new");
  put(path("taken.jpg"), "old");
  fs::create_directory(path("album"));
  fs::create_directory(path("taken album"));
  struct Case {
    const char* from;
    const char* to;
    int error;
  };
  const Case cases[] = {
      {"part", "taken.jpg", EEXIST},         // a file over a file
      {"part", "taken album", EEXIST},       // a file over a folder
      {"album", "taken album", EEXIST},      // a folder over a folder
      {"album", "taken.jpg", EEXIST},        // a folder over a file
      {"missing", "free.jpg", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(file_ops::rename_no_replace(at(c.from), at(c.to)), c.error);
  }
  EXPECT_EQ(contents(path("taken.jpg")), "old");
  EXPECT_EQ(contents(path("part")), "new");

  ASSERT_EQ(file_ops::rename_no_replace(at("part"), at("été.jpg")), 0);
  EXPECT_EQ(contents(path("été.jpg")), "new");
  EXPECT_FALSE(fs::exists(path("part")));
  ASSERT_EQ(file_ops::rename_no_replace(at("album"), at("album 2")), 0);
  EXPECT_TRUE(fs::is_directory(path("album 2")));
}

TEST_F(FileOpsTest, RenameReplacingSwapsTheWholeFile) {
  put(path("part"), "whole new content");
  put(path("image.jpg"), "old");
  ASSERT_EQ(file_ops::rename_replace(at("part"), at("image.jpg")), 0);
  EXPECT_EQ(contents(path("image.jpg")), "whole new content");
  EXPECT_FALSE(fs::exists(path("part")));
}

TEST_F(FileOpsTest, HardLinkRefusesATakenName) {
  put(path("a"), "a");
  put(path("b"), "b");
  EXPECT_EQ(file_ops::hard_link(at("a"), at("b")), EEXIST);
  EXPECT_EQ(contents(path("b")), "b");
  ASSERT_EQ(file_ops::hard_link(at("a"), at("c")), 0);
  EXPECT_EQ(contents(path("c")), "a");
  // Two names of one file are one file; a copy, a missing name or a folder is not.
  EXPECT_TRUE(file_ops::same_file(at("a"), at("c")));
  EXPECT_FALSE(file_ops::same_file(at("a"), at("b")));
  EXPECT_FALSE(file_ops::same_file(at("a"), at("missing")));
  EXPECT_FALSE(file_ops::same_file(at("a"), utf8(root_)));
}

TEST_F(FileOpsTest, TellsFilesFoldersAndMissingNamesApart) {
  put(path("file"), "x");
  ASSERT_EQ(file_ops::make_folder(at("folder")), 0);
  EXPECT_EQ(file_ops::make_folder(at("folder")), EEXIST);
  EXPECT_EQ(file_ops::make_folder(at("no/such/parent")), ENOENT);
  struct Case {
    const char* name;
    file_ops::Kind kind;
  };
  const Case cases[] = {
      {"file", file_ops::Kind::File},
      {"folder", file_ops::Kind::Folder},
      {"missing", file_ops::Kind::Missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_ops::kind_of(at(c.name)), c.kind);
    EXPECT_EQ(file_ops::target_kind_of(at(c.name)), c.kind);
  }
  EXPECT_EQ(file_ops::remove_file(at("file")), 0);
  EXPECT_FALSE(fs::exists(path("file")));
  EXPECT_EQ(file_ops::remove_file(at("file")), ENOENT);
}

// The test's own temporary folder is on no FAT disk; a missing one tells nothing.
TEST_F(FileOpsTest, NoSizeLimitWhereTheDiskHasNone) {
  EXPECT_FALSE(file_size_limit(utf8(root_)).has_value());
  EXPECT_FALSE(file_size_limit(at("missing/folder")).has_value());
}

TEST_F(FileOpsTest, SyncsAFolderThatExistsOnly) {
  EXPECT_EQ(file_ops::sync_folder(utf8(root_)), 0);
  EXPECT_EQ(file_ops::sync_folder(at("missing")), ENOENT);
}

// Past the old 260-character limit of Windows paths.
TEST_F(FileOpsTest, WorksOnPathsLongerThanTheOldLimit) {
  std::vector<std::string> folders = {utf8(root_)};
  while (folders.back().size() < 300) {
    folders.push_back(folders.back() + "/a folder with a long name, to pass the limit");
    ASSERT_EQ(file_ops::make_folder(folders.back()), 0) << folders.back();
  }
  const std::string folder = folders.back();
  const std::string file = folder + "/写真.jpg";
  ASSERT_EQ(write_new(file, "deep"), 0);
  EXPECT_EQ(file_ops::kind_of(file), file_ops::Kind::File);
  ASSERT_EQ(file_ops::rename_no_replace(file, folder + "/moved.jpg"), 0);
  std::vector<std::string> listed;
  ASSERT_EQ(file_ops::list_folder(folder, &listed), 0);
  EXPECT_EQ(listed, std::vector<std::string>{"moved.jpg"});
  // std::filesystem cannot reach this deep on Windows: the test clears its own tree.
  EXPECT_EQ(file_ops::remove_folder(folder), ENOTEMPTY);
  ASSERT_EQ(file_ops::remove_file(folder + "/moved.jpg"), 0);
  for (std::size_t i = folders.size() - 1; i > 0; --i) {
    ASSERT_EQ(file_ops::remove_folder(folders[i]), 0) << folders[i];
  }
}

}  // namespace
}  // namespace pixhoard
