// The old API's runs through the archive index: recorded, never steering. Its
// folders and skip rule stay as they were: nothing is moved, renamed, taken
// in by checksum or spared a listing.

#include <QCryptographicHash>

#include "archive_fixture.h"

namespace archive_test {
namespace {

using pixhoard::ArchiveIndex;
using pixhoard::fake_v2::Account;
using pixhoard::fake_v2::Album;

class RecordOnlyTest : public ArchiveFixture {
 protected:
  RecordOnlyTest() {
    follow_service_ = false;
    account_ = Account{"nick",
                       {Album{"AlA", "Paris", "/Travel/Paris",
                              {image("K1", "one.jpg", "first photo"),
                               image("K2", "two.jpg", "second photo bytes")}}}};
    fake_.set_account(account_);
  }
  std::string path_of(const std::string& local) const { return folder_ + "/" + local; }

  Account account_;
};

TEST_F(RecordOnlyTest, RecordsTheFilesAndListsEveryAlbumAtEveryRun) {
  Reports first;
  run(first);
  {
    ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
    ASSERT_EQ(index.images().size(), 2u);
    const auto one = index.image("AlA", "K1");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size, 11);
    EXPECT_EQ(one->md5, QCryptographicHash::hash("first photo", QCryptographicHash::Md5)
                            .toHex()
                            .toStdString());
  }
  Reports second;
  const pixhoard::JobSummary again = run(second);
  EXPECT_EQ(image_lists(), 1u);
  EXPECT_EQ(files(), 0u);
  EXPECT_EQ(again.skipped, 2u);
}

TEST_F(RecordOnlyTest, NothingIsMovedRenamedOrReplacedByChecksum) {
  Reports first;
  run(first);
  // Same size, other bytes: the skip rule of old keeps it.
  write_file(path_of("Travel/Paris/two.jpg"), std::string(18, 'x'));
  account_.albums[0].name = "Lyon";
  account_.albums[0].images[0].file_name = "renamed.jpg";
  account_.albums[0].images_last_updated = "2025";
  fake_.set_account(account_);
  Reports second;
  run(second);
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(read_file(path_of("Travel/Paris/one.jpg")), "first photo");
  EXPECT_EQ(read_file(path_of("Travel/Paris/two.jpg")), std::string(18, 'x'));
  EXPECT_EQ(read_file(path_of("Travel/Lyon/renamed.jpg")), "first photo");
  EXPECT_EQ(read_file(path_of("Travel/Lyon/two.jpg")), "second photo bytes");
}

}  // namespace
}  // namespace archive_test
