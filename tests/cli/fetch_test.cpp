// pixhoard-cli fetch against the fake service: what is stored, what is sent,
// and how a run ends.

#include <signal.h>

#include <thread>
#include <tuple>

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

  // One transfer: the lists are asked for in the window's order, so the
  // refusal meets the first album.
  const CliResult result = fetch({"--all", "--transfers", "1"});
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

// A signal, and the transfers a fetch runs at once (0: as many as by default).
using StopCase = std::tuple<int, int>;

std::string stop_case_name(const ::testing::TestParamInfo<StopCase>& info) {
  const auto [signal_number, transfers] = info.param;
  return std::string(signal_number == SIGINT ? "sigint" : "sigterm") + "_" +
         (transfers == 0 ? std::string("default_transfers") : std::to_string(transfers) + "_transfers");
}

class StopTest : public CliTest, public ::testing::WithParamInterface<StopCase> {
 protected:
  int signal_number() const { return std::get<0>(GetParam()); }

  // "fetch ... --all", with --transfers unless the case takes the default.
  std::vector<std::string> fetch_args() const {
    std::vector<std::string> args = {"fetch", "-u", kEmail, "-o", output_.string(), "--all"};
    if (const int transfers = std::get<1>(GetParam()); transfers != 0) {
      args.insert(args.end(), {"--transfers", std::to_string(transfers)});
    }
    return args;
  }

  // Starts a fetch whose first transfer stalls after its first bytes, and
  // returns once that transfer is in flight: the fake has seen it asked for
  // and its part file holds the first bytes.
  std::unique_ptr<CliProcess> start_stalled_fetch() {
    const fake::Image& slow = image("42", "4201");
    fake::Behaviour stall;
    stall.kind = fake::Behaviour::Kind::Stall;
    stall.headers = {{"Content-Type", "image/jpeg"}};
    stall.body = slow.data;
    stall.cut_after = 10'000;
    stall.stall = 60s;
    service_.on_path("/photos/42/4201-O.jpg", stall);
    auto process = std::make_unique<CliProcess>(CliCall{fetch_args(), env()});
    // Bounded: at most 3000 rounds of 10 ms.
    for (int round = 0; round < 3000 && !stalled_transfer_started() && !process->wait(0ms); ++round) {
      std::this_thread::sleep_for(10ms);
    }
    return process;
  }

  bool stalled_transfer_started() const {
    if (count_requests("/photos/42/4201-O.jpg") == 0) return false;
    for (const fs::path& part : part_files(beach())) {
      if (part.filename().string().rfind(".4201-O.jpg", 0) == 0) return true;
    }
    return false;
  }

  fs::path beach() const { return album_folder("(Family) Beach - Day 2 -42"); }
};

TEST_P(StopTest, ASignalMidTransferStopsWithinTwoSecondsAndLogsOut) {
  const std::unique_ptr<CliProcess> process = start_stalled_fetch();
  ASSERT_TRUE(stalled_transfer_started()) << process->err();
  process->send_signal(signal_number());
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
  ASSERT_TRUE(stalled_transfer_started()) << process->err();
  process->send_signal(signal_number());
  ASSERT_TRUE(service_.wait_until_held(10s)) << process->err();
  process->send_signal(signal_number());
  const std::optional<int> status = process->wait(2s);
  service_.release();
  ASSERT_TRUE(status.has_value()) << "still running 2 s after the second signal";
  EXPECT_EQ(*status, 130);
}

// A signal while the login or a list is asked for ends the run as soon as
// one mid-transfer does, and logs out only when there is a session to end.
TEST_P(StopTest, ASignalWhileTheServiceIsAskedStopsWithinTwoSeconds) {
  const struct {
    const char* command;
    const char* held;  // the method the fake keeps unanswered
    std::size_t logouts;
    bool listed;  // whether the album list came: a fetch then sums up what it did
  } cases[] = {
      {"albums", "smugmug.login.withPassword", 0, false},
      {"albums", "smugmug.albums.get", 1, false},
      {"fetch", "smugmug.login.withPassword", 0, false},
      {"fetch", "smugmug.albums.get", 1, false},
      {"fetch", "smugmug.images.get", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " while " + c.held + " is held");
    service_.clear_requests();
    service_.hold_method(c.held, 30s);
    std::vector<std::string> args = fetch_args();
    if (c.command == std::string("albums")) args = {"albums", "-u", kEmail};
    CliProcess process({args, env()});
    ASSERT_TRUE(service_.wait_until_held(10s)) << process.err();
    process.send_signal(signal_number());
    const std::optional<int> status = process.wait(2s);
    service_.release();
    ASSERT_TRUE(status.has_value()) << "still running 2 s after the signal";
    EXPECT_EQ(*status, 130) << process.err();
    process.drain();
    if (!c.listed) {
      EXPECT_EQ(process.out(), "");
    }
    EXPECT_EQ(count_requests("smugmug.logout"), c.logouts);
    EXPECT_EQ(file_transfers(), 0u);
  }
}

// A first signal during the logout of a run that ended by itself gives the
// logout up rather than wait for the stall limit; what the run did stands.
TEST_P(StopTest, AFirstSignalDuringTheLastLogoutEndsTheRunWithItsOutcome) {
  for (const bool albums : {true, false}) {
    SCOPED_TRACE(albums ? "albums" : "fetch");
    service_.clear_requests();
    service_.hold_method("smugmug.logout", 30s);
    const std::vector<std::string> args =
        albums ? std::vector<std::string>{"albums", "-u", kEmail} : fetch_args();
    CliProcess process({args, env()});
    ASSERT_TRUE(service_.wait_until_held(30s)) << process.err();
    process.send_signal(signal_number());
    const std::optional<int> status = process.wait(2s);
    service_.release();
    ASSERT_TRUE(status.has_value()) << "still running 2 s after the signal";
    EXPECT_EQ(*status, 0) << process.err();
    process.drain();
    EXPECT_NE(process.err().find("pixhoard-cli: logout failed: "), std::string::npos) << process.err();
    if (albums) {
      std::string listed;
      for (const std::string& entry : window_entries()) listed += entry + "\n";
      EXPECT_EQ(process.out(), listed);
    } else {
      EXPECT_EQ(file_transfers(), std::size(kEveryImage));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, StopTest,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM), ::testing::Values(1, 0)),
                         stop_case_name);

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
