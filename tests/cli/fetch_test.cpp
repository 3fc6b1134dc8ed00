// pixhoard-cli fetch against the fake service: what is stored, what is sent,
// and how a run ends.

#include <signal.h>

#include <thread>

#include "cli_fixture.h"

namespace pixhoard::cli_test {
namespace {

using namespace std::chrono_literals;

struct Stored {
  const char* entry;
  const char* album_id;
  const char* image_id;
};

// Every image of the account, by the folder it belongs in.
const Stored kEveryImage[] = {
    {"(Family) Beach - Day 2 -42", "42", "4201"}, {"(Family) Beach - Day 2 -42", "42", "4202"},
    {"(Travel) Lisbon -7", "7", "701"},           {"(Travel) Lisbon -7", "7", "702"},
    {"(Travel) Lisbon -7", "7", "703"},           {"() Misc -9", "9", "901"},
};

TEST_F(CliTest, FetchAllStoresEveryImageWholeAndARerunTransfersNothing) {
  const CliResult first = fetch({"--all"});
  ASSERT_EQ(first.status, 0) << first.err;
  for (const Stored& stored : kEveryImage) {
    const fake::Image& expected = image(stored.album_id, stored.image_id);
    EXPECT_TRUE(read_file(album_folder(stored.entry) / expected.file_name) == expected.data)
        << stored.entry << " " << expected.file_name;
  }
  // An album without images gets no folder.
  EXPECT_FALSE(fs::exists(album_folder("(Travel) autumn -15")));
  EXPECT_EQ(file_transfers(), std::size(kEveryImage));
  EXPECT_EQ(count_requests("smugmug.logout"), 1u);
  EXPECT_NE(first.out.find("(Travel) Lisbon -7: 3 stored"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("Stored 6, skipped 0, failed 0"), std::string::npos) << first.out;

  service_.clear_requests();
  const CliResult again = fetch({"--all"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(file_transfers(), 0u);
  EXPECT_NE(again.out.find("Stored 0, skipped 6, failed 0"), std::string::npos) << again.out;
  EXPECT_EQ(count_requests("smugmug.logout"), 1u);
}

struct ChoiceCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> folders;  // the album folders made, no others
};

std::ostream& operator<<(std::ostream& out, const ChoiceCase& row) { return out << row.name; }

class ChoiceTest : public CliTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChoiceTest, FetchesTheChosenAlbumsOnly) {
  const ChoiceCase& row = GetParam();
  const CliResult result = fetch(row.args);
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(output_)) {
    // The archive index's folder is there after every run that fetches.
    if (entry.path().filename() != ".pixhoard") made.push_back(entry.path().filename());
  }
  EXPECT_TRUE(fs::is_directory(output_ / ".pixhoard"));
  std::sort(made.begin(), made.end());
  std::vector<std::string> expected = row.folders;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(made, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChoiceTest,
    ::testing::Values(
        ChoiceCase{"match_ignores_case", {"--match", "tRaVeL"}, {"(Travel) Lisbon -7"}},
        ChoiceCase{"match_anywhere_in_the_entry", {"--match", "- day"}, {"(Family) Beach - Day 2 -42"}},
        ChoiceCase{"albums_by_id", {"--album", "9", "--album", "42"},
                   {"() Misc -9", "(Family) Beach - Day 2 -42"}},
        ChoiceCase{"match_nothing", {"--match", "no such album"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, AnAlbumIdTheListLacksIsAUsageErrorAndStillLogsOut) {
  const CliResult result = fetch({"--album", "7", "--album", "404"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("404"), std::string::npos) << result.err;
  EXPECT_EQ(count_requests("smugmug.images.get"), 0u);
  EXPECT_EQ(count_requests("smugmug.logout"), 1u);
}

TEST_F(CliTest, DryRunListsWhatItWouldDoAndTransfersNothing) {
  const fs::path lisbon = album_folder("(Travel) Lisbon -7");
  fs::create_directories(lisbon);
  std::ofstream(lisbon / "701-O.jpg") << "kept";
  const CliResult result = fetch({"--all", "--dry-run"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(file_transfers(), 0u);
  EXPECT_NE(result.out.find("skip " + (lisbon / "701-O.jpg").string()), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("fetch " + (lisbon / "702-O.jpg").string()), std::string::npos) << result.out;
  EXPECT_EQ(read_file(lisbon / "701-O.jpg"), "kept");
  EXPECT_FALSE(fs::exists(lisbon / "702-O.jpg"));
  EXPECT_FALSE(fs::exists(album_folder("() Misc -9")));
  EXPECT_EQ(count_requests("smugmug.logout"), 1u);
}

TEST_F(CliTest, ACutTransferFailsThatImageAloneAndTheRunGoesOn) {
  const fake::Image& cut = image("7", "702");
  fake::Behaviour short_body;
  short_body.kind = fake::Behaviour::Kind::ShortBody;
  short_body.headers = {{"Content-Type", "image/jpeg"}};
  short_body.body = cut.data;
  short_body.cut_after = 1000;
  service_.on_path("/photos/7/702-O.jpg", short_body);

  const CliResult result = fetch({"--all", "--transfers", "3"});
  EXPECT_EQ(result.status, 1) << result.err;
  for (const Stored& stored : kEveryImage) {
    const fake::Image& expected = image(stored.album_id, stored.image_id);
    const fs::path path = album_folder(stored.entry) / expected.file_name;
    if (stored.image_id == std::string("702")) {
      EXPECT_FALSE(fs::exists(path));
    } else {
      EXPECT_TRUE(read_file(path) == expected.data) << path;
    }
  }
  EXPECT_TRUE(part_files(output_).empty());
  EXPECT_NE(result.out.find("Failed images:"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("702"), std::string::npos) << result.out;
  EXPECT_EQ(count_requests("smugmug.logout"), 1u);
}

TEST_F(CliTest, ARefusedImageListFailsThatAlbumAndTheRunGoesOn) {
  fake::Behaviour refused;
  refused.body = fake::fail_reply(5, "system error");
  refused.times = 1;
  service_.on_method("smugmug.images.get", refused);

  const CliResult result = fetch({"--all"});
  EXPECT_EQ(result.status, 1) << result.err;
  // The window's first album is the one refused; the others are all there.
  EXPECT_FALSE(fs::exists(album_folder("() Misc -9")));
  for (const Stored& stored : kEveryImage) {
    if (stored.album_id == std::string("9")) continue;
    const fake::Image& expected = image(stored.album_id, stored.image_id);
    EXPECT_TRUE(read_file(album_folder(stored.entry) / expected.file_name) == expected.data);
  }
  EXPECT_NE(result.out.find("() Misc -9: no image list: "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Stored 5, skipped 0, failed 1"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  image list of () Misc -9: "), std::string::npos) << result.out;
  EXPECT_EQ(count_requests("smugmug.logout"), 1u);
}

class StopTest : public CliTest, public ::testing::WithParamInterface<int> {
 protected:
  // Starts a fetch whose first transfer stalls after its first bytes, and
  // returns once that transfer is in flight (its part file is there).
  std::unique_ptr<CliProcess> start_stalled_fetch() {
    const fake::Image& slow = image("42", "4201");
    fake::Behaviour stall;
    stall.kind = fake::Behaviour::Kind::Stall;
    stall.headers = {{"Content-Type", "image/jpeg"}};
    stall.body = slow.data;
    stall.cut_after = 10'000;
    stall.stall = 60s;
    service_.on_path("/photos/42/4201-O.jpg", stall);
    auto process = std::make_unique<CliProcess>(
        CliCall{{"fetch", "-u", kEmail, "-o", output_.string(), "--all", "--transfers", "1"}, env()});
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (part_files(beach()).empty() && std::chrono::steady_clock::now() < limit &&
           !process->wait(0ms)) {
      std::this_thread::sleep_for(10ms);
    }
    return process;
  }
  fs::path beach() const { return album_folder("(Family) Beach - Day 2 -42"); }
};

TEST_P(StopTest, ASignalMidTransferStopsWithinTwoSecondsAndLogsOut) {
  const std::unique_ptr<CliProcess> process = start_stalled_fetch();
  ASSERT_FALSE(part_files(beach()).empty()) << process->err();
  process->send_signal(GetParam());
  const std::optional<int> status = process->wait(2s);
  ASSERT_TRUE(status.has_value()) << "still running 2 s after the signal";
  EXPECT_EQ(*status, 130) << process->err();
  EXPECT_TRUE(part_files(output_).empty());
  EXPECT_FALSE(fs::exists(beach() / "4201-O.jpg"));
  EXPECT_EQ(count_requests("smugmug.logout"), 1u);
}

TEST_P(StopTest, ASecondSignalEndsAtOnceWhileTheLogoutHangs) {
  service_.hold_method("smugmug.logout", 30s);
  const std::unique_ptr<CliProcess> process = start_stalled_fetch();
  ASSERT_FALSE(part_files(beach()).empty()) << process->err();
  process->send_signal(GetParam());
  ASSERT_TRUE(service_.wait_until_held(10s)) << process->err();
  process->send_signal(GetParam());
  const std::optional<int> status = process->wait(2s);
  service_.release();
  ASSERT_TRUE(status.has_value()) << "still running 2 s after the second signal";
  EXPECT_EQ(*status, 130);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(info.param == SIGINT ? "sigint" : "sigterm"); });

TEST_F(CliTest, ATerminalShowsOneStatusLineThenTheSummary) {
  CliProcess process({{"fetch", "-u", kEmail, "-o", output_.string(), "--all"}, env(), Input::Terminal});
  const std::optional<int> status = process.wait(60s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  process.drain();
  const std::string screen = process.out();
  // Redrawn in place: a carriage return and an erase to the end of the line.
  EXPECT_NE(screen.find("\rAlbums "), std::string::npos) << screen;
  EXPECT_NE(screen.find("\x1b[K"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Stored 6, skipped 0, failed 0 of 6 images in 4 albums"), std::string::npos)
      << screen;
  // No line per album on a terminal.
  EXPECT_EQ(screen.find("(Travel) Lisbon -7: "), std::string::npos) << screen;
}

}  // namespace
}  // namespace pixhoard::cli_test
