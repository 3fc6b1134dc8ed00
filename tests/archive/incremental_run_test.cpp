// Whole jobs against the current API's fake through the archive index: what a
// rerun asks of the service, and what the index then holds.

#include <QCryptographicHash>
#include <functional>

#include "archive_fixture.h"

namespace archive_test {
namespace {

std::string md5_hex(const std::string& data) {
  return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

using pixhoard::ArchiveIndex;
using pixhoard::ImageOutcome;
using pixhoard::fake_v2::Album;
using pixhoard::fake_v2::Account;

class IncrementalRunTest : public ArchiveFixture {
 protected:
  IncrementalRunTest() {
    account_ = Account{"nick",
                       {Album{"AlA", "Paris", "/Travel/Paris",
                              {image("K1", "one.jpg", "first photo"),
                               image("K2", "two.jpg", "second photo bytes")}},
                        Album{"AlB", "Home", "/Home", {image("K3", "three.jpg", "third")}}}};
    fake_.set_account(account_);
  }

  std::string path_of(const std::string& local) const { return folder_ + "/" + local; }

  Account account_;
};

TEST_F(IncrementalRunTest, ARerunOfAnUnchangedAccountListsNoAlbumAndFetchesNothing) {
  Reports first;
  const pixhoard::JobSummary stored = run(first);
  EXPECT_EQ(stored.stored, 3u);
  EXPECT_EQ(image_lists(), 2u);
  {
    ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
    ASSERT_EQ(index.images().size(), 3u);
    const auto one = index.image("AlA", "K1");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->local_path, "Travel/Paris/one.jpg");
    EXPECT_EQ(one->size, 11);
    EXPECT_EQ(one->md5, md5_hex("first photo"));
    EXPECT_EQ(one->service_name, "one.jpg");
    EXPECT_TRUE(index.album("AlA")->listed_at);
    const auto run = index.last_run();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->outcome, pixhoard::RunOutcome::Finished);
    EXPECT_EQ(run->stored, 3);
    EXPECT_EQ(index.account()->user, "nick");
  }

  Reports second;
  const pixhoard::JobSummary again = run(second);
  EXPECT_EQ(image_lists(), 0u) << "an unchanged album was listed again";
  EXPECT_EQ(files(), 0u);
  EXPECT_EQ(again.skipped, 3u);
  EXPECT_EQ(again.failed, 0u);
  EXPECT_EQ(again.albums_done, 2u);
  // Each album told once as a whole, none of its images on its own.
  EXPECT_EQ(second.unchanged, (std::map<std::string, std::size_t>{{"AlA", 2}, {"AlB", 1}}));
  EXPECT_TRUE(second.by_id.empty());
  EXPECT_TRUE(second.started.empty());
  ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
  EXPECT_EQ(index.images().size(), 3u);
  EXPECT_TRUE(index.album("AlA")->listed_at);
  EXPECT_EQ(index.last_run()->skipped, 3);
  EXPECT_EQ(read_file(path_of("Travel/Paris/two.jpg")), "second photo bytes");
}

// Any one of the rule's conditions failing lists that album, and only that one, again.
TEST_F(IncrementalRunTest, AnAlbumIsListedAgainWhenAnythingOfTheRuleDiffers) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::size_t lists;  // image lists the rerun asks for
    std::size_t fetched;
    std::size_t unchanged;  // albums told as a whole
    std::size_t reports;    // images told one by one
  };
  const Case cases[] = {
      {"nothing", [] {}, 0, 0, 2, 0},
      {"LastUpdated", [this] { account_.albums[0].last_updated = "2025"; }, 1, 0, 1, 1},
      {"ImagesLastUpdated",
       [this] { account_.albums[0].images_last_updated = "2025"; }, 1, 0, 1, 1},
      {"a new image",
       [this] {
         account_.albums[0].images.push_back(image("K4", "four.jpg", "fourth"));
       },
       1, 1, 1, 2},
      {"no LastUpdated given", [this] { account_.albums[1].last_updated = ""; }, 1, 0, 1, 1},
      {"a file deleted on disk",
       [this] { fs::remove(path_of("Home/three.jpg")); }, 1, 1, 1, 1},
      {"a file cut short on disk",
       [this] { fs::resize_file(path_of("Home/three.jpg"), 2); }, 1, 1, 1, 1},
      {"a file grown on disk",
       [this] { write_file(path_of("Home/three.jpg"), "third, and more"); }, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    account_ = Account{"nick",
                       {Album{"AlA", "Paris", "/Travel/Paris", {image("K1", "one.jpg", "first")}},
                        Album{"AlB", "Home", "/Home", {image("K3", "three.jpg", "third")}}}};
    fake_.set_account(account_);
    Reports first;
    run(first);
    c.change();
    fake_.set_account(account_);
    Reports second;
    const pixhoard::JobSummary again = run(second);
    EXPECT_EQ(image_lists(), c.lists);
    EXPECT_EQ(files(), c.fetched);
    EXPECT_EQ(again.failed, 0u);
    EXPECT_EQ(second.unchanged.size(), c.unchanged);
    // An album gone through image by image reports its images; a whole one none.
    EXPECT_EQ(second.by_id.size(), c.reports);
    // Whatever was fetched again is the service's bytes, and the index says so.
    EXPECT_EQ(read_file(path_of("Home/three.jpg")), "third");
    ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
    EXPECT_EQ(index.image("AlB", "K3")->size, 5);
    EXPECT_TRUE(index.album("AlA")->listed_at);
    EXPECT_TRUE(index.album("AlB")->listed_at);
  }
}

TEST_F(IncrementalRunTest, FullListsEveryAlbumAgainAndFetchesNothing) {
  Reports first;
  run(first);
  Reports second;
  const pixhoard::JobSummary again = run(second, /*full=*/true);
  EXPECT_EQ(image_lists(), 2u);
  EXPECT_EQ(files(), 0u);
  EXPECT_EQ(again.skipped, 3u);
  ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
  EXPECT_TRUE(index.last_run()->full);
}

// An image that failed leaves its album incomplete: the next run lists it
// again and fetches that image, though the album itself did not change.
TEST_F(IncrementalRunTest, AnAlbumWithAFailedImageIsListedAgain) {
  fake_.fail_next("/files/AlB/", {503, "text/plain", "busy"});
  Reports first;
  const pixhoard::JobSummary broken = run(first);
  EXPECT_EQ(broken.failed, 1u);
  {
    ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
    EXPECT_FALSE(index.album("AlB")->listed_at);
    EXPECT_FALSE(index.image("AlB", "K3"));
    const auto failures = index.failures_of(index.last_run()->id);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].album_key, "AlB");
    EXPECT_EQ(failures[0].image_key, "K3");
    EXPECT_FALSE(failures[0].reason.empty());
  }
  Reports second;
  const pixhoard::JobSummary again = run(second);
  EXPECT_EQ(image_lists(), 1u);
  EXPECT_EQ(files(), 1u);
  EXPECT_EQ(again.stored, 1u);
  EXPECT_EQ(read_file(path_of("Home/three.jpg")), "third");
}

TEST_F(IncrementalRunTest, ASecondRunOnTheFolderIsRefusedAtOnce) {
  Reports first;
  run(first);
  ArchiveIndex holder(folder_, ArchiveIndex::Access::Write);
  Reports second;
  EXPECT_THROW(run(second), pixhoard::ArchiveBusy);
  EXPECT_EQ(image_lists(), 0u);
  EXPECT_TRUE(second.by_id.empty());
}

}  // namespace
}  // namespace archive_test
