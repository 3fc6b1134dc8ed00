// Whether an album's recorded files are all still in place: what spares it a
// listing. Each case lays out two folders of files, then changes one thing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/album_unchanged.h"

namespace pixhoard {
namespace {

namespace fs = std::filesystem;

// Pairs a change to the laid-out folder with what files_present should then return: the file count
// when all three still count as present, or nullopt when they do not.
struct PresentCase {
  const char* name;
  std::function<void(const fs::path& out)> change;
  std::optional<std::size_t> expected;
};

// "Travel/Paris" holds a.jpg (3 bytes) and b.jpg (5); "Travel/Paris/Night" c.jpg (2).
const std::vector<StoredFile> kFiles = {
    {"Travel/Paris/a.jpg", 3}, {"Travel/Paris/b.jpg", 5}, {"Travel/Paris/Night/c.jpg", 2}};

// Creates any missing parent folders, then writes size bytes of 'x', so each file's length equals
// the size its StoredFile records; the symlink case also uses it to make a same-sized target.
void write(const fs::path& path, std::size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// Only two cases expect 3: the untouched folder, and the album folder reached through a directory
// link; every other change, even one that keeps the size, must give nullopt.
const PresentCase kCases[] = {
    {"AllInPlace", [](const fs::path&) {}, 3},
    {"OneDeleted", [](const fs::path& out) { fs::remove(out / "Travel/Paris/b.jpg"); },
     std::nullopt},
    {"OneCutShort", [](const fs::path& out) { fs::resize_file(out / "Travel/Paris/a.jpg", 2); },
     std::nullopt},
    {"OneInTheSecondFolderDeleted",
     [](const fs::path& out) { fs::remove(out / "Travel/Paris/Night/c.jpg"); }, std::nullopt},
    {"OneALinkToAFileOfItsSize",
     [](const fs::path& out) {
       // Five bytes, the same as b.jpg, so a check that only follows the link and compares sizes
       // would pass; the expected nullopt requires the entry itself to be a regular file.
       write(out / "elsewhere.jpg", 5);
       fs::remove(out / "Travel/Paris/b.jpg");
       fs::create_symlink(out / "elsewhere.jpg", out / "Travel/Paris/b.jpg");
     },
     std::nullopt},
    {"OneAFolder",
     [](const fs::path& out) {
       fs::remove(out / "Travel/Paris/a.jpg");
       fs::create_directory(out / "Travel/Paris/a.jpg");
     },
     std::nullopt},
    {"OneWithASecondNameACutLeft",
     [](const fs::path& out) {
       // b.jpg stays a regular file of 5 bytes; the only change is a second name of this form
       // beside it, and that alone must make the album not count as present.
       fs::create_hard_link(out / "Travel/Paris/b.jpg", out / "Travel/Paris/.b.jpg.pixhoard-part-0a1b2c3d");
     },
     std::nullopt},
    {"TheAlbumsFolderGone", [](const fs::path& out) { fs::remove_all(out / "Travel"); },
     std::nullopt},
    {"TheAlbumsFolderALinkToAFolderHoldingThem",
     [](const fs::path& out) {
       fs::rename(out / "Travel", out / "Moved");
       fs::create_directory_symlink(out / "Moved", out / "Travel");
     },
     3},
};

class FilesPresentTest : public ::testing::TestWithParam<PresentCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pixhoard-present-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, which is why pattern is a writable array and is read
    // back on the next line; on failure the assertion ends SetUp.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    out_ = pattern;
    for (const StoredFile& file : kFiles) write(out_ / file.local_path, static_cast<std::size_t>(file.size));
  }
  void TearDown() override { fs::remove_all(out_); }
  fs::path out_;
};

TEST_P(FilesPresentTest, CountsThemOnlyWhenEveryOneIsAFileOfItsSize) {
  // Applied once, before both calls, so the two orders are checked against the same changed tree.
  GetParam().change(out_);
  EXPECT_EQ(files_present(out_.string(), kFiles), GetParam().expected);
  // In any order: the index hands them out in none.
  std::vector<StoredFile> reversed(kFiles.rbegin(), kFiles.rend());
  EXPECT_EQ(files_present(out_.string(), reversed), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FilesPresentTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PresentCase>& info) {
                           // The case's name becomes the test's name, so names must be unique and
                           // usable as identifiers.
                           return std::string(info.param.name);
                         });

TEST(FilesPresentEmptyTest, AnAlbumWithNoFileLeftIsAllThere) {
  // No file to check gives 0, not nullopt, even for a folder that does not exist.
  EXPECT_EQ(files_present("/nonexistent", {}), std::optional<std::size_t>(0));
}

}  // namespace
}  // namespace pixhoard
