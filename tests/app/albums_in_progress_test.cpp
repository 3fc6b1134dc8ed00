// The album the window names while several transfers' reports interleave
// across albums: the oldest still in progress, never one reported last.

#include <gtest/gtest.h>

#include <vector>

#include "app/albums_in_progress.h"

namespace app_test {
namespace {

// One report fed to AlbumsInProgress. ImageDone ignores count.
struct Event {
  enum Kind { Start, ImageDone, Finish } kind;
  std::size_t album;
  std::int32_t count = 0;  // Start: images in the album; Finish: images done
};

// The label expected after an event: which album, and its done and total image counts.
struct Shown {
  std::size_t album;
  std::int32_t done;
  std::int32_t count;
};

// A named sequence of reports, with the label expected after each one.
struct LabelCase {
  const char* what;
  std::vector<Event> events;
  std::vector<Shown> shown;  // after each event
};

// Makes gtest print a failing case by its description instead of its raw bytes.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.what; }

class AlbumsInProgressTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(AlbumsInProgressTest, NamesTheOldestAlbumStillInProgress) {
  const LabelCase& c = GetParam();
  // Each event needs exactly one expected label.
  ASSERT_EQ(c.events.size(), c.shown.size());
  AlbumsInProgress albums;
  EXPECT_FALSE(albums.shown());
  for (std::size_t i = 0; i < c.events.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    const Event& event = c.events[i];
    switch (event.kind) {
      case Event::Start:
        // The entry name is built from the index, so the expected entry can be rebuilt from the
        // expected album alone.
        albums.start(event.album, "album " + std::to_string(event.album), event.count);
        break;
      case Event::ImageDone:
        albums.image_done(event.album);
        break;
      case Event::Finish:
        albums.finish(event.album, event.count);
        break;
    }
    const auto shown = albums.shown();
    // A label stays shown once any album has started, even after every album has finished.
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->album_index, c.shown[i].album);
    EXPECT_EQ(shown->entry, "album " + std::to_string(c.shown[i].album));
    EXPECT_EQ(shown->images_done, c.shown[i].done);
    EXPECT_EQ(shown->image_count, c.shown[i].count);
  }
}

using E = Event;
// Traces: in the second case, album 1 reaches 2 of 3 while album 0 is named, and only Finish of
// album 0 moves the label to album 1 at 2 of 3. In the third case, album 1 finishes first and is
// never named. In the fourth, the empty album 1 is never named, and the finished album 0 stays
// shown until album 2 starts. In the fifth, Finish with 1 leaves the done count at 1 and the total
// at 5.
INSTANTIATE_TEST_SUITE_P(
    Reports, AlbumsInProgressTest,
    ::testing::Values(
        LabelCase{"one album",
                  {{E::Start, 0, 2}, {E::ImageDone, 0}, {E::ImageDone, 0}, {E::Finish, 0, 2}},
                  {{0, 0, 2}, {0, 1, 2}, {0, 2, 2}, {0, 2, 2}}},
        LabelCase{"a later album's images end first: the label stays",
                  {{E::Start, 0, 2},
                   {E::ImageDone, 0},
                   {E::Start, 1, 3},
                   {E::ImageDone, 1},
                   {E::ImageDone, 1},
                   {E::ImageDone, 0},
                   {E::Finish, 0, 2},
                   {E::ImageDone, 1},
                   {E::Finish, 1, 3}},
                  {{0, 0, 2},
                   {0, 1, 2},
                   {0, 1, 2},
                   {0, 1, 2},
                   {0, 1, 2},
                   {0, 2, 2},
                   {1, 2, 3},
                   {1, 3, 3},
                   {1, 3, 3}}},
        LabelCase{"a later album done first: the oldest still named, the last one at the end",
                  {{E::Start, 0, 2},
                   {E::Start, 1, 1},
                   {E::ImageDone, 1},
                   {E::Finish, 1, 1},
                   {E::ImageDone, 0},
                   {E::ImageDone, 0},
                   {E::Finish, 0, 2}},
                  {{0, 0, 2}, {0, 0, 2}, {0, 0, 2}, {0, 0, 2}, {0, 1, 2}, {0, 2, 2}, {0, 2, 2}}},
        LabelCase{"an empty album between two",
                  {{E::Start, 0, 1},
                   {E::Start, 1, 0},
                   {E::Finish, 1, 0},
                   {E::ImageDone, 0},
                   {E::Finish, 0, 1},
                   {E::Start, 2, 1},
                   {E::ImageDone, 2}},
                  {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, 1, 1}, {2, 0, 1}, {2, 1, 1}}},
        LabelCase{"stopped short: the album ends with the images it reached",
                  {{E::Start, 0, 5}, {E::ImageDone, 0}, {E::Finish, 0, 1}},
                  {{0, 0, 5}, {0, 1, 5}, {0, 1, 5}}}));

// A report for an album that is not in progress (never started, or done
// already) changes nothing.
TEST(AlbumsInProgress, AReportForAnAlbumNotInProgressChangesNothing) {
  // Album 3 was never started, so both of its reports are ignored and nothing is shown.
  AlbumsInProgress albums;
  albums.image_done(3);
  albums.finish(3, 1);
  EXPECT_FALSE(albums.shown());
  albums.start(0, "first", 2);
  albums.finish(0, 2);
  // Album 0 is already finished, so a late image report and a second Finish with a smaller count
  // both leave its final label at 2 of 2.
  albums.image_done(0);
  albums.finish(0, 1);
  const auto shown = albums.shown();
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, (AlbumsInProgress::Shown{0, "first", 2, 2}));
}

}  // namespace
}  // namespace app_test
