// Verify reads every indexed file again: whole files pass; a missing file, a
// file of another size and one of the right size with one byte flipped are
// each found, by path.

#include <QCryptographicHash>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "archive/archive_index.h"
#include "archive/archive_verify.h"
#include "archive/file_md5.h"

namespace archive_test {
namespace {

namespace fs = std::filesystem;
using pixhoard::ArchiveIndex;
using pixhoard::FileCheck;
using pixhoard::IndexedImage;

// Computes MD5 with Qt, as a reference independent of file_md5 and of the verifier.
std::string md5_hex(const std::string& data) {
  return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

// Fills a deterministic pattern with values from 0 to 250; the seed shifts it by 7 per step, so
// different seeds give different content (i = 0 with seed 1 gives 7).
std::string bytes(std::size_t size, int seed) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + seed * 7) % 251);
  return data;
}

// Creates the parent folders first, so nested paths can be written in one call.
void write_file(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// Tests file_md5 on empty and short input and on sizes just under, at and past multiples of 1 MiB,
// against Qt's digest.
TEST(FileMd5, KnownAnswersAcrossBlocks) {
  char pattern[] = "/tmp/pixhoard-md5-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  const struct {
    std::string data;
    std::string md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {bytes((1 << 20) - 1, 1), md5_hex(bytes((1 << 20) - 1, 1))},
      {bytes(1 << 20, 2), md5_hex(bytes(1 << 20, 2))},
      {bytes(3 * (1 << 20) + 17, 3), md5_hex(bytes(3 * (1 << 20) + 17, 3))},
  };
  for (const auto& c : cases) {
    write_file(folder / "f", c.data);
    std::int64_t last = -1;
    EXPECT_EQ(pixhoard::file_md5((folder / "f").string(), [&](std::int64_t done) { last = done; }), c.md5);
    // The progress callback's last value must equal the file size; for an empty file it is never
    // called, so last stays -1.
    EXPECT_EQ(last, c.data.empty() ? -1 : static_cast<std::int64_t>(c.data.size()));
  }
  // A file that does not exist throws runtime_error.
  EXPECT_THROW(pixhoard::file_md5((folder / "absent").string()), std::runtime_error);
  fs::remove_all(folder);
}

class ArchiveVerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pixhoard-verify-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A file on disk and its record, as a run leaves them.
  void store(ArchiveIndex& index, const std::string& local_path, const std::string& data) {
    // Writes the file and records it under album A, created once, with keys K1, K2 and so on from
    // a counter, and with the data's size and MD5.
    write_file(folder_ / local_path, data);
    if (!index.album("A")) {
      pixhoard::IndexedAlbum album;
      album.key = "A";
      album.name = "A";
      index.put_album(album);
    }
    IndexedImage image;
    image.album_key = "A";
    image.key = "K" + std::to_string(++images_);
    image.service_name = fs::path(local_path).filename().string();
    image.local_path = local_path;
    image.size = static_cast<std::int64_t>(data.size());
    image.md5 = md5_hex(data);
    index.put_image(image);
  }

  fs::path folder_;
  int images_ = 0;
};

TEST_F(ArchiveVerifyTest, FindsEachKindOfDamageByPath) {
  // Every case starts from the same 200,000 bytes.
  const std::string data = bytes(200'000, 4);
  const struct {
    const char* path;
    std::function<void(const fs::path&)> harm;
    FileCheck::Result result;
  } cases[] = {
      {"Travel/whole.jpg", [](const fs::path&) {}, FileCheck::Result::Whole},
      {"Travel/gone.jpg", [](const fs::path& p) { fs::remove(p); }, FileCheck::Result::Missing},
      {"Travel/flipped.jpg",
       [&](const fs::path& p) {
         std::string changed = data;
         // Flipping the low bit of one byte keeps the size the same, so only the MD5 comparison
         // can find it.
         changed[123'456] = static_cast<char>(changed[123'456] ^ 0x01);
         write_file(p, changed);
       },
       FileCheck::Result::Damaged},
      {"Travel/short.jpg", [&](const fs::path& p) { write_file(p, data.substr(1)); }, FileCheck::Result::Damaged},
      {"Travel/longer.jpg", [&](const fs::path& p) { write_file(p, data + "x"); }, FileCheck::Result::Damaged},
      {"Travel/folder.jpg",
       [](const fs::path& p) {
         fs::remove(p);
         // A folder where the file was counts as Missing, not Damaged.
         fs::create_directory(p);
       },
       FileCheck::Result::Missing},
      {"Travel/link.jpg",
       [&](const fs::path& p) {
         fs::remove(p);
         // A symlink counts as Missing even though it points to a whole file with the same
         // content.
         fs::create_symlink(folder_ / "Travel" / "whole.jpg", p);
       },
       FileCheck::Result::Missing},
      {"Moved/away.jpg", [&](const fs::path&) { fs::rename(folder_ / "Moved", folder_ / "Elsewhere"); },
       FileCheck::Result::Missing},
  };
  {
    ArchiveIndex index(folder_.string(), ArchiveIndex::Access::Write);
    // Stored in a scope, so the writer is closed before the files are harmed and the index is
    // reopened for reading.
    for (const auto& c : cases) store(index, c.path, data);
  }
  for (const auto& c : cases) c.harm(folder_ / c.path);

  ArchiveIndex index(folder_.string(), ArchiveIndex::Access::Read);
  std::int64_t last_done = 0, last_total = 0;
  // Progress is in bytes: eight files of 200,000 bytes give a total of 1,600,000, done never
  // decreases, and the last done equals the total.
  const pixhoard::VerifyReport report = pixhoard::verify_archive(index, [&](std::int64_t done, std::int64_t total) {
    EXPECT_GE(done, last_done) << "progress never goes back";
    last_done = done;
    last_total = total;
  });
  // files counts every checked file, while problems lists only the ones not whole, each with a
  // detail text.
  EXPECT_EQ(report.files, std::size(cases));
  EXPECT_EQ(last_total, static_cast<std::int64_t>(std::size(cases) * data.size()));
  EXPECT_EQ(last_done, last_total);
  std::map<std::string, FileCheck::Result> found;
  for (const FileCheck& check : report.problems) {
    found[check.image.local_path] = check.result;
    EXPECT_FALSE(check.detail.empty()) << check.image.local_path;
  }
  for (const auto& c : cases) {
    const auto it = found.find(c.path);
    // A path absent from problems means the file was whole.
    EXPECT_EQ(it == found.end() ? FileCheck::Result::Whole : it->second, c.result) << c.path;
  }
  EXPECT_FALSE(report.clean());
}

// The read that stops at a file's known size still sees its last byte, in a
// file smaller than one block, of one block exactly and just past one.
TEST_F(ArchiveVerifyTest, FindsAFlippedLastByteWhateverTheFileSize) {
  // Sizes of one byte, one 4096-byte block, and just under, at and just past 1 MiB.
  const std::size_t sizes[] = {1, 4096, (1u << 20) - 1, 1u << 20, (1u << 20) + 1};
  {
    ArchiveIndex index(folder_.string(), ArchiveIndex::Access::Write);
    for (const std::size_t size : sizes) {
      store(index, "Small/whole-" + std::to_string(size), bytes(size, 5));
      store(index, "Small/flipped-" + std::to_string(size), bytes(size, 6));
    }
  }
  for (const std::size_t size : sizes) {
    std::string changed = bytes(size, 6);
    // Flips the top bit of the last byte, which a read that stops early would miss.
    changed.back() = static_cast<char>(changed.back() ^ 0x80);
    write_file(folder_ / ("Small/flipped-" + std::to_string(size)), changed);
  }
  ArchiveIndex index(folder_.string(), ArchiveIndex::Access::Read);
  const pixhoard::VerifyReport report = pixhoard::verify_archive(index);
  // Both the whole and the flipped file of each size are checked, and only the flipped ones are
  // reported, all as Damaged.
  EXPECT_EQ(report.files, 2 * std::size(sizes));
  std::set<std::string> damaged;
  for (const FileCheck& check : report.problems) {
    EXPECT_EQ(check.result, FileCheck::Result::Damaged) << check.image.local_path;
    damaged.insert(check.image.local_path);
  }
  std::set<std::string> expected;
  for (const std::size_t size : sizes) expected.insert("Small/flipped-" + std::to_string(size));
  EXPECT_EQ(damaged, expected);
}

TEST_F(ArchiveVerifyTest, AnUntouchedArchiveIsClean) {
  {
    ArchiveIndex index(folder_.string(), ArchiveIndex::Access::Write);
    store(index, "a/b/c.jpg", bytes(5'000, 5));
    // An empty file is recorded too, so report.bytes is the sum 5,000 + 0.
    store(index, "a/empty.jpg", "");
  }
  ArchiveIndex index(folder_.string(), ArchiveIndex::Access::Read);
  const pixhoard::VerifyReport report = pixhoard::verify_archive(index);
  EXPECT_TRUE(report.clean());
  EXPECT_EQ(report.files, 2u);
  EXPECT_EQ(report.bytes, 5'000);
}

// A sidecar as the index recorded it, and after: only an edit is the user's
// own business; a lost or unreadable sidecar makes the archive unclean.
TEST_F(ArchiveVerifyTest, HoldsEachSidecarToWhatWasWritten) {
  using pixhoard::SidecarState;
  const std::string written = "<x:xmpmeta>as written</x:xmpmeta>\n";
  const struct {
    const char* path;
    std::function<void(const fs::path&)> harm;
    SidecarState state;
  } cases[] = {
      {"s/kept.jpg.xmp", [](const fs::path&) {}, SidecarState::AsWritten},
      {"s/gone.jpg.xmp", [](const fs::path& p) { fs::remove(p); }, SidecarState::Missing},
      {"s/edited.jpg.xmp", [](const fs::path& p) { write_file(p, "<x:xmpmeta>mine</x:xmpmeta>\n"); },
       SidecarState::Changed},
      {"s/emptied.jpg.xmp", [](const fs::path& p) { write_file(p, ""); }, SidecarState::Changed},
      {"s/folder.jpg.xmp",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       SidecarState::Unreadable},
      {"s/link.jpg.xmp",
       [&](const fs::path& p) {
         fs::remove(p);
         fs::create_symlink(folder_ / "s" / "kept.jpg.xmp", p);
       },
       SidecarState::Unreadable},
  };
  // Stores the photo and the first count sidecars as written, recording each one's size and MD5,
  // then harms each of them, reopens the index for reading and verifies.
  const auto verify_only = [&](std::size_t count) {
    {
      ArchiveIndex index(folder_.string(), ArchiveIndex::Access::Write);
      store(index, "s/photo.jpg", bytes(1'000, 6));
      for (std::size_t i = 0; i < count; ++i) {
        write_file(folder_ / cases[i].path, written);
        index.put_sidecar({cases[i].path, "A", "K1", static_cast<std::int64_t>(written.size()), md5_hex(written), 1});
      }
    }
    for (std::size_t i = 0; i < count; ++i) cases[i].harm(folder_ / cases[i].path);
    ArchiveIndex index(folder_.string(), ArchiveIndex::Access::Read);
    return pixhoard::verify_archive(index);
  };

  // Cases add up: run i holds the sidecars of cases 0 through i, each harmed in its own way.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The untouched sidecar, then this case beside it.
    const std::size_t count = i + 1;
    const pixhoard::VerifyReport report = verify_only(count);
    // With only the kept sidecar present, nothing is found and the report is clean.
    if (i == 0) {
      EXPECT_EQ(report.sidecars, 1u);
      EXPECT_TRUE(report.sidecar_findings.empty());
      EXPECT_TRUE(report.clean());
      continue;
    }
    // sidecars counts every recorded sidecar; findings list only those not as written, each with a
    // detail text.
    EXPECT_EQ(report.sidecars, count);
    std::map<std::string, SidecarState> found;
    for (const pixhoard::SidecarFinding& finding : report.sidecar_findings) {
      found[finding.sidecar.local_path] = finding.state;
      EXPECT_FALSE(finding.detail.empty()) << finding.sidecar.local_path;
    }
    for (std::size_t j = 0; j < count; ++j) {
      const auto it = found.find(cases[j].path);
      EXPECT_EQ(it == found.end() ? SidecarState::AsWritten : it->second, cases[j].state) << cases[j].path;
    }
    // A sidecar's state never shows up among the photo problems.
    EXPECT_EQ(report.problems.size(), 0u) << "the photo is whole";
  }

  // Clean exactly when nothing but the user's own edits differ.
  const struct {
    std::vector<SidecarState> states;
    bool clean;
  } verdicts[] = {
      {{}, true},
      {{SidecarState::Changed}, true},
      {{SidecarState::Changed, SidecarState::Changed}, true},
      {{SidecarState::Missing}, false},
      {{SidecarState::Unreadable}, false},
      {{SidecarState::Changed, SidecarState::Missing}, false},
  };
  // clean() is checked on reports built by hand: Changed entries alone keep it clean, and any
  // Missing or Unreadable entry makes it unclean.
  for (const auto& verdict : verdicts) {
    pixhoard::VerifyReport report;
    for (SidecarState state : verdict.states) report.sidecar_findings.push_back({{}, state, "x"});
    EXPECT_EQ(report.clean(), verdict.clean) << verdict.states.size();
  }
}

}  // namespace
}  // namespace archive_test
