// A list the service gives incomplete (its pages loop back, fall short of
// their Total, leave a page out, or a page fails) fails the run with words
// naming the list, and the archive afterwards holds what it held: no image
// gone, no album moved, no file touched. Repeated items are no fault.

#include <map>
#include <set>

#include "archive/archive_index.h"
#include "current_api_fixture.h"
#include "fake_service_v2/image_kinds.h"

namespace pixhoard::cli_test {
namespace {

using fake_v2::Album;
using fake_v2::ListShape;
using fake_v2::image;

constexpr const char* kAlbumList = "/api/v2/user/nick!albums";
constexpr const char* kNodes = "/api/v2/node/";
constexpr const char* kParisImages = "/api/v2/album/Kp!images";

// What the service changes between the first run and the second, and how its
// lists go wrong then.
enum class Change { None, AlbumGone, ImageGone };

struct ShapeCase {
  const char* name;
  const char* list;  // path prefix the shape applies to
  ListShape shape;
  Change change;
  bool overlap;          // pages repeat the item before them
  const char* failing;   // a later page of this list fails with 404; nullptr: none
  int transfers;
  int status;            // the second run's exit status
  const char* says;      // in its standard error; "" for nothing incomplete
  std::set<std::string> gone;  // image keys the index then calls gone
};

std::vector<Album> account_albums(Change change) {
  std::vector<Album> albums = {
      {"Kp", "Paris", "/Travel/Paris", {image("P1", "p1.jpg", "paris one"), image("P2", "p2.jpg", "paris two")}},
      {"Kr", "Rome", "/Travel/Rome", {image("R1", "r1.jpg", "rome one")}},
      {"Ko", "Oslo", "/Nordic/Oslo", {image("O1", "o1.jpg", "oslo one")}},
      {"Kb", "Bergen", "/Nordic/Bergen", {image("B1", "b1.jpg", "bergen one")}},
  };
  if (change == Change::AlbumGone) albums.pop_back();
  if (change == Change::ImageGone) albums.front().images.pop_back();
  return albums;
}

class IncompleteListTest : public CurrentApiTest, public ::testing::WithParamInterface<ShapeCase> {
 protected:
  void set_albums(Change change) {
    fake_.set_account({"nick", account_albums(change), {{"/Nordic", "Nordic Trips"}}});
  }

  // Every file below the output folder but the archive's own, with its bytes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(output_)) {
      const fs::path local = fs::relative(entry.path(), output_);
      if (entry.is_regular_file() && *local.begin() != ".pixhoard") {
        found[local.generic_string()] = read_file(entry.path());
      }
    }
    return found;
  }
};

TEST_P(IncompleteListTest, FailsTheRunAndChangesNothingInTheArchive) {
  const ShapeCase& c = GetParam();
  set_albums(Change::None);
  fake_.set_page_size(1);
  sign_in_directly();
  const CliResult first = fetch({"--all"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::map<std::string, std::string> before = files();
  ASSERT_EQ(before.size(), 5u);
  std::map<std::string, std::string> folders_before;
  {
    ArchiveIndex index(output_.string(), ArchiveIndex::Access::Write);
    for (const IndexedAlbum& album : index.albums()) folders_before[album.key] = album.local_path;
  }

  set_albums(c.change);
  fake_.set_list_shape(c.list, c.shape);
  fake_.set_page_overlap(c.overlap);
  // A page of one item that starts an item early would never move on.
  if (c.overlap) fake_.set_page_size(2);
  if (c.failing != nullptr) fake_.fail_next(c.failing, {404, "application/json", R"({"Code":404,"Message":"Not Found"})", {}, "2"});
  const CliResult second = fetch({"--all", "--full", "--transfers", std::to_string(c.transfers)});

  ASSERT_EQ(second.status, c.status) << second.err << second.out;
  if (*c.says != '\0') {
    // An album's failed list is told with the album's line, on standard output.
    EXPECT_NE((second.err + second.out).find(c.says), std::string::npos) << second.err << second.out;
  } else {
    EXPECT_EQ(second.err.find("incomplete"), std::string::npos) << second.err;
  }
  // Nothing on disk is touched: no file removed, renamed or rewritten, no folder moved.
  EXPECT_EQ(files(), before);
  EXPECT_TRUE(part_files(output_).empty());

  ArchiveIndex index(output_.string(), ArchiveIndex::Access::Write);
  std::set<std::string> gone;
  for (const IndexedImage& image : index.gone_images()) gone.insert(image.key);
  EXPECT_EQ(gone, c.gone);
  std::map<std::string, std::string> folders_after;
  for (const IndexedAlbum& album : index.albums()) folders_after[album.key] = album.local_path;
  EXPECT_EQ(folders_after, folders_before);
  // The index's record of the run fails it, naming the list, when the command does.
  const std::optional<RunRecord> run = index.last_run();
  ASSERT_TRUE(run.has_value());
  if (c.status == 1 && *c.says != '\0') {
    // A failed album is counted as failed images are; a list of the account fails the run.
    if (std::string(c.list) != kParisImages) {
      EXPECT_EQ(run->outcome, RunOutcome::Failed);
    }
    bool named = run->failure.find(c.says) != std::string::npos;
    for (const RunFailure& failure : index.failures_of(run->id)) {
      named = named || failure.reason.find(c.says) != std::string::npos;
    }
    EXPECT_TRUE(named) << run->failure;
  }
}

const ShapeCase kCases[] = {
    // The album list: the album it lacks is not gone, and the others are fetched.
    {"AlbumListLoopsOneAtATime", kAlbumList, ListShape::LoopsBack, Change::AlbumGone, false, nullptr, 1, 1,
     "The album list is incomplete: its pages loop back", {}},
    {"AlbumListLoopsSideBySide", kAlbumList, ListShape::LoopsBack, Change::AlbumGone, false, nullptr, 4, 1,
     "The album list is incomplete: its pages loop back", {}},
    {"AlbumListShortOfTotal", kAlbumList, ListShape::ShortOfTotal, Change::AlbumGone, false, nullptr, 4, 1,
     "The album list is incomplete: its pages hold 3 of the 4 items", {}},
    {"AlbumListCutShort", kAlbumList, ListShape::CutShort, Change::None, false, nullptr, 1, 1,
     "The album list is incomplete: its pages hold 3 of the 4 items", {}},
    {"AlbumListPageFails", kAlbumList, ListShape::Whole, Change::AlbumGone, false, kAlbumList, 1, 3, "", {}},
    {"AlbumListRepeatsItems", kAlbumList, ListShape::Whole, Change::AlbumGone, true, nullptr, 4, 0, "",
     {"B1"}},
    {"AlbumListWhole", kAlbumList, ListShape::Whole, Change::AlbumGone, false, nullptr, 4, 0, "", {"B1"}},
    // Folders: an album the tree cannot place is left out rather than moved.
    {"FoldersLoop", kNodes, ListShape::LoopsBack, Change::None, false, nullptr, 4, 1,
     "The account's top folder is incomplete: its pages loop back", {}},
    {"FoldersCutShort", kNodes, ListShape::CutShort, Change::AlbumGone, false, nullptr, 4, 1,
     "The account's top folder is incomplete: its pages hold 1 of the 2 items", {}},
    {"FoldersRepeatItems", kNodes, ListShape::Whole, Change::None, true, nullptr, 4, 0, "", {}},
    // An album's images: the album fails, none of its images is gone.
    {"ImagesLoop", kParisImages, ListShape::LoopsBack, Change::ImageGone, false, nullptr, 1, 1,
     "The image list of album \"Paris\" is incomplete: its pages loop back", {}},
    {"ImagesShortOfTotal", kParisImages, ListShape::ShortOfTotal, Change::ImageGone, false, nullptr, 4, 1,
     "The image list of album \"Paris\" is incomplete: its pages hold 1 of the 2 items", {}},
    {"ImagesPageFails", kParisImages, ListShape::Whole, Change::None, false, kParisImages, 4, 1, "", {}},
    {"ImagesRepeatItems", kParisImages, ListShape::Whole, Change::ImageGone, true, nullptr, 4, 0, "",
     {"P2"}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, IncompleteListTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace pixhoard::cli_test
