// Backups onto the disks photographers carry: exFAT, FAT32 and NTFS, each a
// real file system mounted from a small disk image (disk_images.h), against a
// backup of the same account onto the local disk. Names that Windows refuses,
// names that differ only in case, FAT32's 4 GiB bound, the rerun after each,
// and verify.

#include <sys/stat.h>

#include <set>

#include "archive/archive_index.h"
#include "archive/archive_verify.h"
#include "download/part_file.h"
#include "download/store_names.h"
#include "archive_fixture.h"
#include "disk_images.h"

namespace archive_test {
namespace {

using pixhoard::ArchiveIndex;
using pixhoard::ImageOutcome;
using pixhoard::fake_v2::Account;
using pixhoard::fake_v2::Album;
using pixhoard::fake_v2::Image;

// Every file below `folder` but the archive's own, by relative path: its bytes.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), folder).string();
    if (!entry.is_regular_file() || relative.starts_with(".pixhoard")) continue;
    files[relative] = read_file(entry.path());
  }
  return files;
}

Image dated(Image image, const std::string& taken) {
  image.date_time_original = taken;
  return image;
}

Image titled(Image image, const std::string& title) {
  image.title = title;
  return image;
}

// The names that failed on exFAT before, and the albums and folders that a
// disk folding case would have merged. Odd seconds: FAT keeps two-second times.
Account hard_names(bool ascii_only) {
  Album names{"AlN", "Names", "/Trips/Names",
              {titled(image("K01", "what?.jpg", "what"), "A question"),
               image("K02", "a:b.jpg", "colon"),
               image("K03", "a?b.jpg", "question mark, same name once made safe"),
               image("K04", "star*.jpg", "star"),
               image("K05", "quote\".jpg", "quote"),
               image("K06", "pipe|.jpg", "pipe"),
               image("K07", "lt<gt>.jpg", "angles"),
               titled(image("K08", "CON.jpg", "console"), "Device"),
               image("K09", "nul", "null"),
               image("K10", "aux.txt.jpg", "aux"),
               dated(image("K11", "IMG_1.JPG", "upper"), "2019-05-03T14:22:11+02:00"),
               dated(image("K12", "img_1.jpg", "lower"), "2019-05-03T14:22:13+02:00"),
               dated(image("K13", "Img_1.Jpg", "mixed"), "2019-05-03T14:22:15+02:00"),
               image("K14", std::string(300, 'L') + ".jpg", "long"),
               image("K15", "trailing. ", "trailing dot and space"),
               image("K16", "tab\there.jpg", "control")}};
  if (!ascii_only) {
    names.images.push_back(image("K17", "Caf\xc3\xa9 \xe2\x82\xac.jpg", "euro"));
    names.images.push_back(image("K18", "\xc3\x89T\xc3\x89.jpg", "upper accents"));
    names.images.push_back(image("K19", "\xc3\xa9t\xc3\xa9.jpg", "lower accents"));
  }
  return Account{"nick",
                 {names,
                  Album{"AlP2", "PARIS 2019", "/Trips/PARIS-2019", {image("P2", "p.jpg", "upper album")}},
                  Album{"AlP1", "Paris 2019", "/Trips/Paris-2019", {image("P1", "p.jpg", "lower album")}},
                  Album{"AlC", "Trip: Day <1>", "/aux/Trip-Day-1", {image("C1", "c.jpg", "odd album")}}},
                 {pixhoard::fake_v2::Folder{"/aux", "aux"}}};
}

class FileSystemsTest : public ArchiveFixture, public testing::WithParamInterface<DiskKind> {
 protected:
  FileSystemsTest() : root_(folder_), disk_(GetParam(), root_) { placed_ = true; }
  ~FileSystemsTest() override { folder_ = root_; }

  void run_into(const fs::path& output, Reports& reports, pixhoard::JobSummary& summary) {
    fs::create_directories(output);
    folder_ = output.string();
    summary = run(reports, false, disk_.no_index_reason().empty());
  }

  std::string root_;
  DiskImage disk_;
};

std::string kind_name(const testing::TestParamInfo<DiskKind>& info) {
  return disk_kind_name(info.param);
}

// Every image a local disk stores is stored on the disk too, as its own file
// under the same name; verify finds it whole; a second run fetches nothing.
TEST_P(FileSystemsTest, StoresWhatALocalDiskStoresUnderTheSameNames) {
  if (!disk_.unavailable().empty()) GTEST_SKIP() << disk_.unavailable();
  // Where no index can live, the names, the collisions and the rerun are still
  // tried, by runs without one (both here and on the local disk).
  fake_.set_account(hard_names(disk_.ascii_names_only()));

  Reports local_reports;
  pixhoard::JobSummary local;
  run_into(fs::path(root_) / "local", local_reports, local);
  ASSERT_EQ(local.failed, 0u);
  const std::map<std::string, std::string> expected = tree_of(fs::path(root_) / "local");

  Reports disk_reports;
  pixhoard::JobSummary on_disk;
  run_into(disk_.point(), disk_reports, on_disk);
  for (const auto& [key, report] : disk_reports.by_id) {
    EXPECT_EQ(report.outcome, ImageOutcome::Stored) << key << ": " << report.reason;
  }
  EXPECT_EQ(on_disk.stored, local.stored);
  EXPECT_EQ(tree_of(disk_.point()), expected);
  std::set<std::string> folded;
  for (const auto& [path, bytes] : expected) {
    EXPECT_TRUE(folded.insert(pixhoard::folded_name(path)).second) << path << " shares a name folded";
  }
  EXPECT_TRUE(expected.count("Trips/Names/_CON.jpg.xmp")) << "a sidecar beside a renamed photo";

  Reports again_reports;
  pixhoard::JobSummary again;
  run_into(disk_.point(), again_reports, again);
  EXPECT_EQ(files(), 0u) << "a rerun fetches nothing again";
  EXPECT_EQ(again.stored, 0u);
  EXPECT_EQ(again.failed, 0u);
  EXPECT_EQ(tree_of(disk_.point()), expected);

  if (!disk_.no_index_reason().empty()) GTEST_SKIP() << "verify left out: " << disk_.no_index_reason();
  ArchiveIndex index(disk_.point().string(), ArchiveIndex::Access::Read);
  const pixhoard::VerifyReport verified = pixhoard::verify_archive(index);
  EXPECT_EQ(verified.files, local.stored);
  for (const pixhoard::FileCheck& problem : verified.problems) {
    ADD_FAILURE() << problem.image.local_path << ": " << problem.detail;
  }
  for (const pixhoard::SidecarFinding& finding : verified.sidecar_findings) {
    ADD_FAILURE() << finding.sidecar.local_path << ": " << finding.detail;
  }
}

// Nothing over 4 GiB fits in a FAT32 file: such a video fails before a byte of
// it is asked for, naming the bound and the file system, and the rest of the
// run goes on. Elsewhere the same size is asked for.
TEST_P(FileSystemsTest, AFileOverFourGibFailsOnFat32BeforeAByteIsFetched) {
  if (!disk_.unavailable().empty()) GTEST_SKIP() << disk_.unavailable();
  Image big = image("V1", "big.mp4", "the bytes of a video said to be 5 GiB");
  big.is_video = true;
  big.declared_size = std::int64_t{5} << 30;
  fake_.set_account(Account{"nick",
                            {Album{"AlV", "Video", "/Video", {big}},
                             Album{"AlS", "Small", "/Small", {image("S1", "small.jpg", "small")}}}});
  Reports reports;
  pixhoard::JobSummary summary;
  run_into(disk_.point(), reports, summary);
  EXPECT_EQ(reports.by_id["S1"].outcome, ImageOutcome::Stored) << "the run goes on";
  const pixhoard::ImageReport& video = reports.by_id["V1"];
  EXPECT_EQ(video.outcome, ImageOutcome::Failed);
  if (GetParam() == DiskKind::Fat32) {
    EXPECT_NE(video.reason.find("FAT"), std::string::npos) << video.reason;
    EXPECT_NE(video.reason.find("4 GiB"), std::string::npos) << video.reason;
    EXPECT_EQ(fake_.requests_to("/files/AlV/"), 0u) << "not a byte asked for";
  } else {
    EXPECT_EQ(video.reason.find("4 GiB"), std::string::npos) << video.reason;
    EXPECT_GE(fake_.requests_to("/files/AlV/"), 1u);
  }
  EXPECT_FALSE(fs::exists(disk_.point() / "Video" / "big.mp4"));
}

// The file's final name is given without replacing another on every disk,
// also where neither renameat2's "no replace" nor a hard link is there, and
// also where the other name differs only in case.
TEST_P(FileSystemsTest, APartFileNeverTakesAnExistingName) {
  if (!disk_.unavailable().empty()) GTEST_SKIP() << disk_.unavailable();
  const fs::path folder = disk_.point() / "Album";
  fs::create_directories(folder);
  write_file(folder / "IMG_1.JPG", "the photo already there");
  const struct {
    std::string target;
    bool stored;
  } cases[] = {
      {"IMG_1.JPG", false},
      {"new.jpg", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    pixhoard::PartFile part(folder.string(), c.target);
    std::fputs("new bytes", part.stream());
    EXPECT_EQ(part.commit((folder / c.target).string(), false, true), c.stored);
  }
  EXPECT_EQ(read_file(folder / "IMG_1.JPG"), "the photo already there");
  EXPECT_EQ(read_file(folder / "new.jpg"), "new bytes");
  struct stat info {};
  ASSERT_EQ(::stat((folder / "new.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_nlink, 1u) << "no second name left";
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"IMG_1.JPG", "new.jpg"})) << "no part file left";
  // On a disk that folds case, "img_1.jpg" is the file there already.
  if (fs::exists(folder / "img_1.jpg")) {
    pixhoard::PartFile part(folder.string(), "img_1.jpg");
    std::fputs("other bytes", part.stream());
    EXPECT_FALSE(part.commit((folder / "img_1.jpg").string(), false, true));
    EXPECT_EQ(read_file(folder / "IMG_1.JPG"), "the photo already there");
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, FileSystemsTest,
                         testing::Values(DiskKind::ExFat, DiskKind::Fat32, DiskKind::Ntfs), kind_name);

class OldNamesTest : public ArchiveFixture {
 protected:
  OldNamesTest() { placed_ = true; }
  std::string path_of(const std::string& local) const { return folder_ + "/" + local; }

  // Moves a file or folder of the archive and its record, as the naming rule
  // before this one had placed it.
  void place_as_before(ArchiveIndex& index, const std::string& album, const std::string& key,
                       const std::string& old_local, bool sidecar = false) {
    const std::string now = index.image(album, key)->local_path;
    fs::create_directories(fs::path(path_of(old_local)).parent_path());
    fs::rename(path_of(now), path_of(old_local));
    index.set_image_path(album, key, index.image(album, key)->service_name, old_local);
    if (sidecar) {
      fs::rename(path_of(now + ".xmp"), path_of(old_local + ".xmp"));
      index.move_sidecar(now + ".xmp", old_local + ".xmp");
    }
  }
  void place_album_as_before(ArchiveIndex& index, const std::string& album, const std::string& old_local) {
    const std::string now = index.album(album)->local_path;
    fs::create_directories(fs::path(path_of(old_local)).parent_path());
    fs::rename(path_of(now), path_of(old_local));
    index.move_album(album, old_local);
  }
};

// An archive written under the rule before this one (names kept as the
// service gave them but for "/", "\" and control characters; case folded
// for ASCII file names only; albums apart only when their names were equal):
// the next run moves every file, sidecar and folder to its name under this
// rule, and fetches nothing.
TEST_F(OldNamesTest, FilesAndFoldersNamedUnderTheOldRuleMoveAndAreNotFetchedAgain) {
  fake_.set_account(hard_names(false));
  Reports first;
  ASSERT_EQ(run(first).failed, 0u);
  const std::map<std::string, std::string> expected = tree_of(folder_);
  {
    ArchiveIndex index(folder_, ArchiveIndex::Access::Write);
    place_as_before(index, "AlN", "K01", "Trips/Names/what?.jpg", true);
    place_as_before(index, "AlN", "K02", "Trips/Names/a:b.jpg");
    place_as_before(index, "AlN", "K03", "Trips/Names/a?b.jpg");
    place_as_before(index, "AlN", "K04", "Trips/Names/star*.jpg");
    place_as_before(index, "AlN", "K05", "Trips/Names/quote\".jpg");
    place_as_before(index, "AlN", "K06", "Trips/Names/pipe|.jpg");
    place_as_before(index, "AlN", "K07", "Trips/Names/lt<gt>.jpg");
    place_as_before(index, "AlN", "K08", "Trips/Names/CON.jpg", true);
    place_as_before(index, "AlN", "K09", "Trips/Names/nul");
    place_as_before(index, "AlN", "K10", "Trips/Names/aux.txt.jpg");
    place_as_before(index, "AlN", "K19", "Trips/Names/\xc3\xa9t\xc3\xa9.jpg");
    place_album_as_before(index, "AlP2", "Trips/PARIS 2019");
    place_album_as_before(index, "AlC", "aux/Trip: Day <1>");
  }
  ASSERT_TRUE(fs::exists(path_of("Trips/Names/a:b.jpg")));
  ASSERT_TRUE(fs::exists(path_of("aux/Trip: Day <1>/c.jpg")));

  Reports second;
  const pixhoard::JobSummary again = run(second);
  EXPECT_EQ(files(), 0u) << "moved, never fetched again";
  EXPECT_EQ(again.failed, 0u);
  EXPECT_EQ(tree_of(folder_), expected);
  EXPECT_FALSE(fs::exists(path_of("aux"))) << "the folder left empty goes";
  ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
  EXPECT_EQ(index.image("AlN", "K02")->local_path, "Trips/Names/a_b.jpg");
  EXPECT_EQ(index.image("AlN", "K03")->local_path, "Trips/Names/a_b (K03).jpg");
  EXPECT_EQ(index.album("AlC")->local_path, "_aux/Trip_ Day _1_");
  EXPECT_EQ(index.album("AlP2")->local_path, "Trips/PARIS 2019 (AlP2)");
  const pixhoard::VerifyReport verified = pixhoard::verify_archive(index);
  EXPECT_TRUE(verified.clean());
  EXPECT_EQ(verified.files, expected.size() - 2) << "all but the two sidecars";

  Reports third;
  run(third);
  EXPECT_EQ(files(), 0u);
  EXPECT_EQ(third.unchanged.size(), 4u) << "a third run finds every album as it left it";
}

// A cut between naming a file by a link and dropping its part's name leaves
// the part as a second name of the photo: the next run takes it away.
TEST_F(OldNamesTest, APartLeftAsASecondNameGoesWithTheNextRun) {
  fake_.set_account(Account{"nick", {Album{"AlA", "A", "/A", {image("K1", "one.jpg", "first photo")}}}});
  Reports first;
  run(first);
  const std::string part = path_of("A/.one.jpg.pixhoard-part-0a1b2c3d");
  ASSERT_EQ(::link(path_of("A/one.jpg").c_str(), part.c_str()), 0);
  Reports second;
  run(second);
  EXPECT_EQ(files(), 0u);
  EXPECT_FALSE(fs::exists(part));
  EXPECT_EQ(read_file(path_of("A/one.jpg")), "first photo");
  struct stat info {};
  ASSERT_EQ(::stat(path_of("A/one.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_nlink, 1u);
}

}  // namespace
}  // namespace archive_test
