// SIGKILL at several points of a current-API fetch: the next run completes
// the archive with every file whole, its sidecars as written, no part file
// left anywhere, and verify finds it clean.

#include <signal.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "current_api_fixture.h"
#include "fake_service_v2/image_kinds.h"

namespace pixhoard::cli_test {
namespace {

using namespace std::chrono_literals;

struct KillPoint {
  const char* name;
  const char* path_prefix;  // the kill follows the fake's n-th request under it
  std::size_t requests;
};

std::ostream& operator<<(std::ostream& out, const KillPoint& point) { return out << point.name; }

class KilledRunTest : public CurrentApiTest {
 protected:
  void SetUp() override {
    CurrentApiTest::SetUp();
    fake_v2::Account account{"nick", {}, {{"/Travel", "Travel & Trips"}}};
    for (int album = 0; album < 2; ++album) {
      fake_v2::Album entry{"A" + std::to_string(album), "Album " + std::to_string(album),
                           album == 0 ? "/Travel/Lisbon" : "/Home", {}};
      for (int i = 0; i < 6; ++i) {
        const std::string key = "K" + std::to_string(album) + std::to_string(i);
        entry.images.push_back(fake_v2::image(key, "IMG_" + std::to_string(i) + ".JPG",
                                              image_bytes(album * 10 + i, 150'000 + i)));
        const std::string path = (album == 0 ? "Travel & Trips/Album 0/" : "Album 1/") +
                                 std::string("IMG_") + std::to_string(i) + ".JPG";
        files_[path] = entry.images.back().data;
        // Every other photo has a caption, so a kill also lands among sidecars.
        if (i % 2 == 0) {
          entry.images.back().caption = "Photo " + key;
          sidecars_.insert(path + ".xmp");
        }
      }
      account.albums.push_back(entry);
    }
    fake_.set_account(account);
    fake_.set_page_size(2);
    // Every reply takes a while, so the kill lands with the run in mid-flight.
    fake_.set_reply_delay(20ms);
    sign_in_directly();
  }

  std::map<std::string, std::string> files_;
  std::set<std::string> sidecars_;

  std::size_t total_bytes() const {
    std::size_t total = 0;
    for (const auto& [path, data] : files_) total += data.size();
    return total;
  }

  // Kills `args` once the fake has seen `requests` requests under `path_prefix`.
  void kill_when(const std::vector<std::string>& args, const char* path_prefix, std::size_t requests) {
    CliProcess process({args, env()});
    // Bounded: the fake sees the request, or the run ends first, or 30 s pass.
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (fake_.requests_to(path_prefix) < requests && !process.wait(5ms) &&
           std::chrono::steady_clock::now() < limit) {
    }
    ASSERT_GE(fake_.requests_to(path_prefix), requests) << process.err();
    process.send_signal(SIGKILL);
    const std::optional<int> status = process.wait(10s);
    ASSERT_TRUE(status.has_value());
  }

  // Every file whole and nothing else beside the sidecars, no part file, no
  // file left aside, and verify clean.
  void expect_complete() {
    std::map<std::string, std::string> found;
    std::set<std::string> sidecars;
    for (const auto& entry : fs::recursive_directory_iterator(output_)) {
      const std::string relative = fs::relative(entry.path(), output_).string();
      if (!entry.is_regular_file() || relative.rfind(".pixhoard", 0) == 0) continue;
      if (entry.path().extension() == ".xmp") {
        sidecars.insert(relative);
      } else {
        found[relative] = read_file(entry.path());
      }
    }
    EXPECT_TRUE(found == files_) << found.size() << " files; every file whole and nothing else";
    EXPECT_TRUE(sidecars == sidecars_) << sidecars.size() << " sidecars";
    EXPECT_TRUE(part_files(output_).empty()) << "no part file anywhere, the index's folder too";
    for (const auto& entry : fs::directory_iterator(output_ / ".pixhoard")) {
      EXPECT_NE(entry.path().filename().string().rfind("repair-", 0), 0u) << entry.path();
    }

    // Every file and sidecar as the index records it.
    const CliResult verified = run({"verify", "-o", output_.string()});
    EXPECT_EQ(verified.status, 0) << verified.err << verified.out;
    EXPECT_EQ(verified.out, "Verified 12 files, " + std::to_string(total_bytes()) +
                                " bytes: 0 missing, 0 damaged. Sidecars: 6 checked, 0 missing, 0 "
                                "edited, 0 unreadable.\n");
  }
};

class KillTest : public KilledRunTest, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KillTest, TheNextRunCompletesTheArchive) {
  const KillPoint& point = GetParam();
  kill_when({"fetch", "-o", output_.string(), "--all", "--transfers", "2"}, point.path_prefix, point.requests);
  if (HasFatalFailure()) return;
  // What the killed run left under an image's name is that image, whole.
  for (const auto& entry : fs::recursive_directory_iterator(output_)) {
    const std::string relative = fs::relative(entry.path(), output_).string();
    if (!entry.is_regular_file() || relative.rfind(".pixhoard", 0) == 0 ||
        relative.find("pixhoard-part") != std::string::npos || entry.path().extension() == ".xmp") {
      continue;
    }
    const auto expected = files_.find(relative);
    ASSERT_NE(expected, files_.end()) << relative;
    EXPECT_TRUE(read_file(entry.path()) == expected->second) << relative << " is not whole";
  }
  fake_.set_reply_delay(0ms);
  const CliResult again = fetch({"--all"});
  ASSERT_EQ(again.status, 0) << again.err << again.out;
  expect_complete();
}

// verify --repair killed while it fetches damaged files again: the next
// repair puts back or clears what it moved aside and completes the archive.
TEST_F(KilledRunTest, TheNextRepairCompletesWhatAKilledRepairBegan) {
  fake_.set_reply_delay(0ms);
  const CliResult fetched = fetch({"--all"});
  ASSERT_EQ(fetched.status, 0) << fetched.err;
  for (int i = 0; i < 6; ++i) {
    const fs::path photo = output_ / "Travel & Trips" / "Album 0" / ("IMG_" + std::to_string(i) + ".JPG");
    std::fstream file(photo, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(1'000 * i);
    file.put('\x55');
  }
  fs::remove(output_ / "Album 1" / "IMG_3.JPG");
  fs::remove(output_ / "Album 1" / "IMG_0.JPG.xmp");
  fake_.set_reply_delay(20ms);
  fake_.clear_requests();
  kill_when({"verify", "-o", output_.string(), "--repair"}, "/files/", 3);
  if (HasFatalFailure()) return;
  // The killed repair had moved all six damaged files aside, each with its note.
  std::size_t notes = 0;
  for (const auto& entry : fs::directory_iterator(output_ / ".pixhoard")) {
    const std::string name = entry.path().filename().string();
    notes += name.rfind("repair-", 0) == 0 && entry.path().extension() == ".from" ? 1 : 0;
  }
  EXPECT_EQ(notes, 6u);

  fake_.set_reply_delay(0ms);
  const CliResult repaired = run({"verify", "-o", output_.string(), "--repair"});
  EXPECT_EQ(repaired.status, 0) << repaired.err << repaired.out;
  expect_complete();
}

INSTANTIATE_TEST_SUITE_P(
    Points, KillTest,
    ::testing::Values(KillPoint{"reading_the_node_tree", "/api/v2/node/", 1},
                      KillPoint{"listing_images", "/api/v2/album/", 1},
                      KillPoint{"first_transfer", "/files/", 1},
                      KillPoint{"mid_first_album", "/files/", 4},
                      KillPoint{"second_album", "/files/", 8},
                      KillPoint{"last_transfer", "/files/", 12}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pixhoard::cli_test
