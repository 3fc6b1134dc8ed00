// A power cut at every moment of a run that names, renames or syncs something
// in the output folder (power_cut.h): whatever the cut leaves, the user's
// settings remember no archive the disk does not hold, verify finds no file
// the index names missing, the next run takes the folder up, and after it
// every image is whole under its name.

#include <signal.h>

#include <sstream>

#include "archive/archive_index.h"

#include "current_api_fixture.h"
#include "fake_service_v2/image_kinds.h"
#include "power_cut.h"

namespace pixhoard::cli_test {
namespace {

using fake_v2::image;

fake_v2::Account account(bool renamed) {
  fake_v2::Album home{"Home", "home", "/home", {image("H1", "one.jpg", image_bytes(3, 3'000))}};
  if (renamed) {
    home.name = "house";
    home.url_path = "/house";
    home.last_updated = home.images_last_updated = "2025-02-01T00:00:00+00:00";
  }
  return {"nick",
          {home, {"Trip", "Lisbon", "/Travel/Lisbon", {image("T1", "tram.jpg", image_bytes(5, 4'000))}}}};
}

struct Case {
  const char* name;
  bool archive_before;  // a whole run made the archive before the cut one
  bool renamed;         // the Home album is renamed on the service for the cut run
};

const Case kCases[] = {
    {"AFirstRun", false, false},
    {"AnAlbumRenamedOnTheService", true, true},
};

class PowerCutTest : public CurrentApiTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    CurrentApiTest::SetUp();
    sign_in_directly();
    pristine_ = root_ / "pristine";
    fake_.set_account(account(false));
    if (GetParam().archive_before) {
      const CliResult made = fetch({"--all"});
      ASSERT_EQ(made.status, 0) << made.err;
    }
    fake_.set_account(account(GetParam().renamed));
    fs::create_directories(pristine_);
    fs::copy(output_, pristine_ / "out", fs::copy_options::recursive);
    if (fs::exists(settings())) fs::copy(settings(), pristine_ / "Settings.conf");
  }

  fs::path settings() const { return config_folder() / "Settings.conf"; }

  // The archive ID the user's settings remember (for the one folder there is), or "".
  std::string remembered_id() const {
    std::istringstream lines(read_file(settings()));
    std::string line;
    while (std::getline(lines, line)) {
      const std::size_t at = line.find("\\id=");
      if (at != std::string::npos) return line.substr(at + 4);
    }
    return {};
  }

  // The folder and the settings as they were before the cut run.
  void restore() {
    fs::remove_all(output_);
    fs::copy(pristine_ / "out", output_, fs::copy_options::recursive);
    fs::remove(settings());
    if (fs::exists(pristine_ / "Settings.conf")) fs::copy(pristine_ / "Settings.conf", settings());
  }

  CliResult fetch_cut_at(int call, const fs::path& log) const {
    std::map<std::string, std::string> cut_env = env();
    cut_env["LD_PRELOAD"] = PIXHOARD_CUT_SHIM;
    cut_env["PIXHOARD_CUT_LOG"] = log.string();
    cut_env["PIXHOARD_CUT_ROOT"] = output_.string();
    cut_env["PIXHOARD_CUT_AT"] = std::to_string(call);
    return run_cli({{"fetch", "--all", "-o", output_.string()}, cut_env});
  }

  // Every image of the account whole where the renamed or first name puts it.
  void expect_every_image_whole() const {
    const fake_v2::Account now = account(GetParam().renamed);
    for (const fake_v2::Album& album : now.albums) {
      const fs::path folder = album.key == "Trip" ? output_ / "Travel" / "Lisbon" : output_ / album.name;
      for (const fake_v2::Image& image : album.images) {
        EXPECT_EQ(read_file(folder / image.file_name), image.data) << folder / image.file_name;
      }
    }
  }

  fs::path pristine_;
};

TEST_P(PowerCutTest, EveryCutLeavesAnArchiveLaterRunsTakeUpWhole) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer will not run behind another preloaded library";
#endif
  int cuts = 0;
  // Bounded: a run of these two images makes well under 400 such calls.
  for (int call = 1; call < 400; ++call) {
    restore();
    const fs::path log_file = root_ / ("calls-" + std::to_string(call));
    const CliResult cut = fetch_cut_at(call, log_file);
    const DiskLog log = read_disk_log(log_file);
    if (!log.cut) {
      ASSERT_EQ(cut.status, 0) << cut.err;
      break;
    }
    ++cuts;
    ASSERT_EQ(cut.status, 128 + SIGKILL) << "cut at call " << call << "\n" << cut.err;
    const std::vector<std::string> lost = lose_what_was_not_durable(log);
    std::string trace = "cut before call " + std::to_string(call) + ", after:";
    for (const DiskCall& made : log.calls) trace += "\n  " + made.kind + " " + made.path + " " + made.to;
    trace += "\nwhich lost:";
    for (const std::string& line : lost) trace += "\n  " + line;
    SCOPED_TRACE(trace);

    // The settings remember no archive the disk does not hold.
    if (const std::string remembered = remembered_id(); !remembered.empty()) {
      std::string held;
      try {
        held = ArchiveIndex(output_.string(), ArchiveIndex::Access::Read).archive_id();
      } catch (const ArchiveIndexError& e) {
        held = e.what();
      }
      EXPECT_EQ(held, remembered) << "the settings remember an archive the folder does not hold";
    }
    // No file named and missing or damaged (1); an index the cut left empty
    // or never made is said to be so (4), and taken up by the next run.
    const CliResult checked = run({"verify", "-o", output_.string()});
    EXPECT_NE(checked.status, 1) << checked.out << checked.err;
    EXPECT_EQ(checked.out.find("missing: "), std::string::npos) << checked.out;
    const CliResult next = fetch({"--all"});
    ASSERT_EQ(next.status, 0) << next.out << next.err;
    expect_every_image_whole();
    const CliResult verified = run({"verify", "-o", output_.string()});
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    if (HasFailure()) break;  // one cut's story is enough to read
  }
  EXPECT_GT(cuts, 0) << "the shim saw no call: nothing was cut";
}

INSTANTIATE_TEST_SUITE_P(Table, PowerCutTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace pixhoard::cli_test
