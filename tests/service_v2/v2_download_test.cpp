// A whole album of every kind of image fetched from the fake service through
// the download runner, then fetched again.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "download/download_runner.h"
#include "service/v2/v2_image_source.h"
#include "v2_fixture.h"

namespace pixhoard::v2 {
namespace {

namespace fs = std::filesystem;
using fake_v2::Image;

// image_done may be called from two transfers at once (the job runs two), so the map is guarded; a
// later report for an id replaces an earlier one.
class Reports : public DownloadObserver {
 public:
  void image_done(const ImageReport& report) override {
    std::lock_guard lock(mutex_);
    by_id[report.image_id] = report;
  }
  std::map<std::string, ImageReport> by_id;

 private:
  std::mutex mutex_;
};

class V2DownloadTest : public V2Fixture {
 protected:
  // Twin Kb is listed before Ka, yet Ka keeps the plain name and Kb gets its key added.
  V2DownloadTest() {
    Image taken = image("Kt", "taken.jpg", "taken bytes");
    taken.date_time_original = "2019-05-03T14:22:10+02:00";
    Image twin_b = image("Kb", "twin.jpg", "second twin");
    Image twin_a = image("Ka", "twin.jpg", "first twin");
    const Image spaced = private_image("Ks", "a(1) b.jpg", "private bytes");
    const Image generated = generated_video("Kg", "movie.mov", "largest video bytes");
    const Image no_original = unarchived_image("Kn", "hidden.jpg");
    const Image bad_md5 = wrong_md5_image("Km", "bad.jpg", "bytes the md5 does not match");
    fake_.set_account(
        {"nick",
         {{"Al1", "Album", "/Album", {twin_b, taken, spaced, generated, twin_a, no_original, bad_md5}}}});
    // The process ID keeps the folders of concurrent runs apart.
    folder_ = fs::temp_directory_path() / ("pixhoard-v2-download-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~V2DownloadTest() override { fs::remove_all(folder_); }

  // Each run signs in anew and uses its own source and runner; stop_at_first_failure is false so
  // the two failing images do not stop the others.
  JobSummary run(Reports& reports) {
    V2Api api = signed_in_api();
    V2ImageSource source(api);
    DownloadRunner runner(client_, source, reports);
    DownloadJob job;
    job.albums = {{"Al1", "() Album -Al1"}};
    job.output_folder = folder_.string();
    job.transfers = 2;
    job.stop_at_first_failure = false;
    return runner.run(job);
  }

  fs::path folder_;
};

TEST_F(V2DownloadTest, EveryImageStoredOrFailedWithItsReasonAndARerunTransfersNothing) {
  Reports first;
  const JobSummary summary = run(first);
  // The seven images: five stored, while Kn (no original) and Km (checksum mismatch) fail.
  EXPECT_EQ(summary.stored, 5u);
  EXPECT_EQ(summary.failed, 2u);
  const std::map<std::string, std::string> names = {{"Kt", "taken.jpg"},
                                                    {"Ka", "twin.jpg"},
                                                    {"Kb", "twin (Kb).jpg"},
                                                    {"Ks", "a(1) b.jpg"},
                                                    {"Kg", "movie.mp4"}};
  for (const auto& [id, name] : names) {
    const ImageReport& report = first.by_id.at(id);
    EXPECT_EQ(report.outcome, ImageOutcome::Stored) << id << ": " << report.reason;
    EXPECT_EQ(fs::path(report.path).filename().string(), name) << id;
  }
  EXPECT_EQ(first.by_id.at("Kn").outcome, ImageOutcome::Failed);
  EXPECT_NE(first.by_id.at("Kn").reason.find("no original file"), std::string::npos)
      << first.by_id.at("Kn").reason;
  EXPECT_EQ(first.by_id.at("Km").outcome, ImageOutcome::Failed);
  EXPECT_NE(first.by_id.at("Km").reason.find("The file's MD5 checksum is not the one the service gave."),
            std::string::npos)
      << first.by_id.at("Km").reason;
  std::ifstream twin(first.by_id.at("Kb").path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(twin), {}), "second twin");
  struct stat status {};
  ASSERT_EQ(::stat(first.by_id.at("Kt").path.c_str(), &status), 0);
  // 2019-05-03T14:22:10+02:00 is 12:22:10 UTC; 2019-01-01 is 1546300800, plus 122 days (10540800)
  // and 44530 seconds gives 1556886130.
  EXPECT_EQ(status.st_mtime, 1556886130);
  EXPECT_EQ(fake_.refused_signatures(), 0);

  // Clearing the log lets the loop below see only the second run's requests.
  fake_.clear_requests();
  Reports second;
  const JobSummary again = run(second);
  EXPECT_EQ(again.stored, 0u);
  // The five stored files are found and skipped.
  EXPECT_EQ(again.skipped, 5u);
  for (const auto& request : fake_.requests()) {
    // The bad checksum's image is fetched again, as it was never kept.
    EXPECT_TRUE(request.path.rfind("/files/", 0) != 0 || request.path == "/files/Al1/Km/bad.jpg")
        << request.path;
  }
}

}  // namespace
}  // namespace pixhoard::v2

namespace pixhoard::v2 {
namespace {

// A file the service rate-limits waits as asked and comes on the next try; a
// second limit beyond the tries fails that image alone, with its status.
TEST_F(V2DownloadTest, ARateLimitedFileIsFetchedAfterTheWait) {
  std::vector<std::string> said;
  // Collects every status text the request code reports, here the rate-limit waits.
  request_.on_status = [&said](const std::string& text) { said.push_back(text); };
  const fake_v2::Fault slow_down{429, "application/json",
                                 R"({"Code":429,"Message":"Too Many Requests"})",
                                 {{"Retry-After", "1"}}};
  // One 429 with Retry-After of one second for Kt's file; the next try succeeds, after a single
  // wait message.
  fake_.fail_next("/files/Al1/Kt/", slow_down);
  Reports reports;
  run(reports);
  EXPECT_EQ(reports.by_id.at("Kt").outcome, ImageOutcome::Stored) << reports.by_id.at("Kt").reason;
  EXPECT_EQ(said, std::vector<std::string>{rate_limit_text(std::chrono::seconds(1))});

  // Removing the stored file keeps the rerun from skipping Kt.
  fs::remove(reports.by_id.at("Kt").path);
  said.clear();
  // One fault more than the retries, so every try hits a 429; with 3 retries, 4 faults are queued
  // and 3 waits are reported.
  for (int i = 0; i <= request_.policy().rate_limit_retries; ++i) fake_.fail_next("/files/Al1/Kt/", slow_down);
  Reports limited;
  run(limited);
  EXPECT_EQ(limited.by_id.at("Kt").outcome, ImageOutcome::Failed);
  EXPECT_NE(limited.by_id.at("Kt").reason.find("429"), std::string::npos) << limited.by_id.at("Kt").reason;
  EXPECT_EQ(said.size(), static_cast<std::size_t>(request_.policy().rate_limit_retries));
  // A failed image leaves no file behind.
  EXPECT_FALSE(fs::exists(folder_ / "() Album -Al1" / "taken.jpg"));
}

}  // namespace
}  // namespace pixhoard::v2
