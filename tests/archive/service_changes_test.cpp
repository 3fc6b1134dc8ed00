// What changed on the service since the last run, as the archive follows it:
// albums and files renamed or moved, images and albums gone, and an output
// folder that holds files but no index yet.

#include <QCryptographicHash>

#include "archive/archive_verify.h"
#include "archive_fixture.h"

namespace archive_test {
namespace {

using pixhoard::ArchiveIndex;
using pixhoard::ImageOutcome;
using pixhoard::fake_v2::Account;
using pixhoard::fake_v2::Album;

std::string md5_hex(const std::string& data) {
  return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

class ServiceChangesTest : public ArchiveFixture {
 protected:
  ServiceChangesTest() {
    account_ = Account{"nick",
                       {Album{"AlA", "Paris", "/Travel/Paris",
                              {image("K1", "one.jpg", "first photo"),
                               image("K2", "two.jpg", "second photo bytes")}},
                        Album{"AlB", "Home", "/Home", {image("K3", "three.jpg", "third")}}}};
    fake_.set_account(account_);
  }
  void change_account() {
    // The service says so whenever anything in an album changes.
    for (Album& album : account_.albums) {
      album.last_updated = "2025-06-01T00:00:00+00:00";
      album.images_last_updated = "2025-06-01T00:00:00+00:00";
    }
    fake_.set_account(account_);
  }
  std::string path_of(const std::string& local) const { return folder_ + "/" + local; }

  Account account_;
};

TEST_F(ServiceChangesTest, ARenamedAlbumMovesItsFolderAndFetchesNothing) {
  Reports first;
  run(first);
  write_file(path_of("Travel/Paris/notes.txt"), "the owner's own file");
  account_.albums[0].name = "Paris 2019";
  account_.albums[0].url_path = "/Trips/Paris-2019";
  change_account();

  Reports second;
  const pixhoard::JobSummary again = run(second);
  EXPECT_EQ(files(), 0u);
  EXPECT_EQ(again.skipped, 3u);
  EXPECT_FALSE(fs::exists(path_of("Travel/Paris")));
  EXPECT_EQ(read_file(path_of("Trips/Paris 2019/one.jpg")), "first photo");
  EXPECT_EQ(read_file(path_of("Trips/Paris 2019/notes.txt")), "the owner's own file");
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_NE(notices_[0].find("Paris 2019"), std::string::npos) << notices_[0];
  ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
  EXPECT_EQ(index.album("AlA")->local_path, "Trips/Paris 2019");
  EXPECT_EQ(index.image("AlA", "K2")->local_path, "Trips/Paris 2019/two.jpg");
  EXPECT_TRUE(index.album("AlA")->listed_at);
}

// A power cut or a kill between an album folder's rename and the index's
// record of it: the move was written down first, so verify finds every file
// under whichever name the disk kept, and the next run settles the index on it.
TEST_F(ServiceChangesTest, AnAlbumMoveCutShortIsSeenThroughAndSettledEitherWay) {
  for (const bool renamed_on_disk : {true, false}) {
    SCOPED_TRACE(renamed_on_disk ? "the rename reached the disk" : "the rename did not");
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    account_.albums[0].name = "Paris";
    account_.albums[0].url_path = "/Travel/Paris";
    fake_.set_account(account_);
    Reports first;
    run(first);
    {
      ArchiveIndex index(folder_, ArchiveIndex::Access::Write);
      index.begin_album_move("AlA", "Travel/Paris", "Trips/Paris 2019");
    }
    if (renamed_on_disk) {
      fs::create_directories(path_of("Trips"));
      fs::rename(path_of("Travel/Paris"), path_of("Trips/Paris 2019"));
    }
    const std::string kept = renamed_on_disk ? "Trips/Paris 2019" : "Travel/Paris";
    {
      ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
      const pixhoard::VerifyReport report = pixhoard::verify_archive(index);
      EXPECT_TRUE(report.problems.empty()) << report.problems.front().detail;
      EXPECT_EQ(report.files, 3u);
      EXPECT_EQ(index.full_path("Travel/Paris/one.jpg"), path_of(kept + "/one.jpg"));
    }
    {
      ArchiveIndex index(folder_, ArchiveIndex::Access::Write);
      EXPECT_EQ(index.album("AlA")->local_path, kept);
      EXPECT_EQ(index.image("AlA", "K2")->local_path, kept + "/two.jpg");
    }
    account_.albums[0].name = "Paris 2019";
    account_.albums[0].url_path = "/Trips/Paris-2019";
    change_account();
    fake_.clear_requests();
    Reports second;
    const pixhoard::JobSummary again = run(second);
    EXPECT_EQ(files(), 0u);
    EXPECT_EQ(again.skipped, 3u);
    EXPECT_FALSE(fs::exists(path_of("Travel/Paris")));
    EXPECT_EQ(read_file(path_of("Trips/Paris 2019/two.jpg")), "second photo bytes");
    ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
    EXPECT_TRUE(pixhoard::verify_archive(index).problems.empty());
  }
}

// The new name is taken by a folder of the owner's: theirs stays as it is, and
// so does the album's old folder.
TEST_F(ServiceChangesTest, AnAlbumMoveOntoAnExistingFolderMovesNothing) {
  Reports first;
  run(first);
  write_file(path_of("Lyon/mine.txt"), "not the album's");
  account_.albums[0].name = "Lyon";
  account_.albums[0].url_path = "/Lyon";
  change_account();
  Reports second;
  run(second);
  EXPECT_EQ(read_file(path_of("Lyon/mine.txt")), "not the album's");
  EXPECT_EQ(read_file(path_of("Travel/Paris/one.jpg")), "first photo");
  ASSERT_FALSE(notices_.empty());
  EXPECT_NE(notices_[0].find("exists already"), std::string::npos) << notices_[0];
}

TEST_F(ServiceChangesTest, AFileRenamedOnTheServiceIsRenamedOnDisk) {
  Reports first;
  run(first);
  account_.albums[0].images[0].file_name = "Eiffel.jpg";
  change_account();
  Reports second;
  const pixhoard::JobSummary again = run(second);
  EXPECT_EQ(files(), 0u);
  EXPECT_EQ(again.skipped, 3u);
  EXPECT_FALSE(fs::exists(path_of("Travel/Paris/one.jpg")));
  EXPECT_EQ(read_file(path_of("Travel/Paris/Eiffel.jpg")), "first photo");
  ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
  EXPECT_EQ(index.image("AlA", "K1")->local_path, "Travel/Paris/Eiffel.jpg");
  EXPECT_EQ(index.image("AlA", "K1")->service_name, "Eiffel.jpg");
}

// A file renamed on the service takes its sidecar along, Pixhoard's own or one
// the user edited, unless something has the new sidecar's name already.
TEST_F(ServiceChangesTest, AFileRenamedOnTheServiceTakesItsSidecarAlong) {
  struct Case {
    const char* what;
    const char* user_text;  // replaces the sidecar before the rename; nullptr: as written
    const char* at_new_name;  // a file the user keeps at the new sidecar's name; nullptr: none
  };
  const Case cases[] = {
      {"Pixhoard's own", nullptr, nullptr},
      {"edited by the user", "<x:xmpmeta>the user's own</x:xmpmeta>\n", nullptr},
      {"the new name taken", nullptr, "someone else's sidecar\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    notices_.clear();
    account_.albums[0].images[0].file_name = "one.jpg";
    account_.albums[0].images[0].title = "The tower";
    for (Album& album : account_.albums) album.last_updated = album.images_last_updated = "2024";
    fake_.set_account(account_);
    Reports first;
    run(first);
    const std::string old_sidecar = path_of("Travel/Paris/one.jpg.xmp");
    const std::string new_sidecar = path_of("Travel/Paris/Eiffel.jpg.xmp");
    ASSERT_TRUE(fs::exists(old_sidecar));
    if (c.user_text) write_file(old_sidecar, c.user_text);
    if (c.at_new_name) write_file(new_sidecar, c.at_new_name);
    const std::string before = read_file(old_sidecar);

    account_.albums[0].images[0].file_name = "Eiffel.jpg";
    change_account();
    Reports second;
    run(second);
    EXPECT_EQ(files(), 0u);
    EXPECT_EQ(read_file(path_of("Travel/Paris/Eiffel.jpg")), "first photo");
    ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
    if (c.at_new_name) {
      EXPECT_EQ(read_file(new_sidecar), c.at_new_name);
      EXPECT_EQ(read_file(old_sidecar), before);
      EXPECT_TRUE(index.sidecar("Travel/Paris/one.jpg.xmp"));
      EXPECT_FALSE(index.sidecar("Travel/Paris/Eiffel.jpg.xmp"));
      continue;
    }
    EXPECT_FALSE(fs::exists(old_sidecar));
    EXPECT_EQ(read_file(new_sidecar), before);
    EXPECT_FALSE(index.sidecar("Travel/Paris/one.jpg.xmp"));
    EXPECT_TRUE(index.sidecar("Travel/Paris/Eiffel.jpg.xmp"));
    EXPECT_TRUE(second.problems.empty()) << testing::PrintToString(second.problems);
  }
}

// A newcomer that takes a stored file's name on the service (a smaller key
// wins a shared name) never displaces it: the stored file keeps its name.
TEST_F(ServiceChangesTest, StoredFilesKeepTheirNamesWhenANewcomerSharesIt) {
  Reports first;
  run(first);
  account_.albums[1].images.push_back(image("K0", "three.jpg", "newcomer"));
  change_account();
  Reports second;
  const pixhoard::JobSummary again = run(second);
  EXPECT_EQ(again.stored, 1u);
  EXPECT_EQ(again.failed, 0u);
  EXPECT_EQ(read_file(path_of("Home/three.jpg")), "third");
  EXPECT_EQ(read_file(path_of("Home/three (K0).jpg")), "newcomer");
  // And the next run agrees with itself.
  Reports third;
  run(third);
  EXPECT_EQ(files(), 0u);
  EXPECT_EQ(image_lists(), 0u);
}

TEST_F(ServiceChangesTest, ImagesGoneFromTheServiceKeepTheirFilesAndAreMarked) {
  Reports first;
  run(first);
  account_.albums[0].images.erase(account_.albums[0].images.begin());  // K1
  account_.albums.pop_back();                                          // the album AlB
  change_account();
  Reports second;
  run(second);
  EXPECT_EQ(read_file(path_of("Travel/Paris/one.jpg")), "first photo");
  EXPECT_EQ(read_file(path_of("Home/three.jpg")), "third");
  ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
  const auto gone = index.gone_images();
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[0].key, "K3");
  EXPECT_EQ(gone[1].key, "K1");
  EXPECT_TRUE(gone[1].gone_since);
  EXPECT_LE(gone[1].last_seen, *gone[1].gone_since);
  EXPECT_FALSE(index.image("AlA", "K2")->gone_since);

  // Back on the service: no longer gone, and not fetched again.
  account_.albums[0].images.insert(account_.albums[0].images.begin(),
                                   image("K1", "one.jpg", "first photo"));
  account_.albums[0].images_last_updated = "2026";
  fake_.set_account(account_);
  Reports third;
  run(third);
  EXPECT_EQ(files(), 0u);
  ArchiveIndex after(folder_, ArchiveIndex::Access::Read);
  ASSERT_EQ(after.gone_images().size(), 1u);
  EXPECT_EQ(after.gone_images()[0].key, "K3");
}

// Another account's album list into the same folder: its albums are not this
// account's, so nothing of this account's is gone.
TEST_F(ServiceChangesTest, AnotherAccountsRunMarksNothingGone) {
  Reports first;
  run(first);
  user_ = "someone-else";
  fake_.set_account(Account{"nick", {Album{"AlZ", "Theirs", "/Theirs", {image("Z1", "z.jpg", "z")}}}});
  Reports second;
  run(second);
  ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
  EXPECT_TRUE(index.gone_images().empty());
  EXPECT_EQ(index.account()->user, "someone-else");
}

// Files of an earlier version (no index): those whose size and MD5 are the
// service's are taken as they are; one with other bytes of the same size is
// fetched again; a file no image names is left alone.
TEST_F(ServiceChangesTest, AFolderWithoutAnIndexIsAdopted) {
  Reports plain;
  run(plain, false, /*with_index=*/false);
  ASSERT_FALSE(ArchiveIndex::exists(folder_));
  write_file(path_of("Travel/Paris/two.jpg"), std::string(18, 'x'));  // same size
  write_file(path_of("Travel/Paris/other.jpg"), "not an image's");

  Reports adopted;
  const pixhoard::JobSummary summary = run(adopted);
  EXPECT_EQ(files(), 1u);
  EXPECT_EQ(summary.stored, 1u);
  EXPECT_EQ(summary.skipped, 2u);
  EXPECT_EQ(adopted.by_id.at("K2").outcome, ImageOutcome::Stored);
  EXPECT_EQ(read_file(path_of("Travel/Paris/two.jpg")), "second photo bytes");
  EXPECT_EQ(read_file(path_of("Travel/Paris/other.jpg")), "not an image's");
  ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
  ASSERT_EQ(index.images().size(), 3u);
  EXPECT_EQ(index.image("AlA", "K1")->md5, md5_hex("first photo"));
  EXPECT_EQ(index.image("AlA", "K2")->md5, md5_hex("second photo bytes"));
  EXPECT_FALSE(index.image_at("Travel/Paris/other.jpg"));
}

}  // namespace
}  // namespace archive_test
