// The current API as its documentation describes it rather than as a kind
// fake would: videos whose ArchivedUri is a still, camera times in the files,
// redirects, long rate-limit waits, the shared pace, pages served as photos,
// files that refuse a signature, and our own User-Agent.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "download/download_runner.h"
#include "download/owner_names.h"
#include "fake_service_v2/media_bytes.h"
#include "service/v2/v2_image_source.h"
#include "v2_fixture.h"

namespace pixhoard::v2 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fake_v2::exif_jpeg;
using fake_v2::Image;
using fake_v2::jpeg_bytes;
using fake_v2::mov_bytes;
using fake_v2::mp4_bytes;

// Observer that keeps the last report for each image id and the failure list from the job's
// summary. Only image_done takes the mutex before it writes, so that reports from the job's
// transfers go into the map one at a time.
class Collected : public DownloadObserver {
 public:
  void image_done(const ImageReport& report) override {
    std::lock_guard lock(mutex_);
    // If an image is reported more than once, the later report replaces the earlier one, so by_id
    // holds one entry per image key.
    by_id[report.image_id] = report;
  }
  // Only the failure list is kept from the summary. The counts are read from the JobSummary that
  // run returns.
  void job_ended(const JobSummary& summary) override { failures = summary.failures; }
  std::map<std::string, ImageReport> by_id;
  std::vector<ImageReport> failures;

 private:
  std::mutex mutex_;
};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so
// comparing it with expected bytes fails the check instead of throwing.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own output folder under the temp directory, emptied when the fixture is built
// and removed when it is destroyed.
class V2RealServiceTest : public V2Fixture {
 protected:
  V2RealServiceTest() {
    // The process id in the name keeps test processes that run at the same time apart. Removing
    // the folder first clears anything left by an earlier run that stopped part way.
    folder_ = fs::temp_directory_path() / ("pixhoard-v2-real-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~V2RealServiceTest() override { fs::remove_all(folder_); }

  // One album "Al1", named "Paris" in the folder "Travel", through the runner
  // with the job's own pace, as a front end runs it.
  JobSummary run(Collected& reports, int transfers = 2) {
    // A new pace for each run, built from the transfer count and allowance_. A test can lower
    // allowance_ between two runs and the second run then uses the new allowance.
    RatePace pace(transfers, allowance_);
    // Every status text the pace reports is appended to said_ under its mutex. The tests read
    // said_.front() for the "waiting N seconds" and "rate limit is nearly reached" messages.
    pace.on_status = [this](const std::string& text) {
      std::lock_guard lock(said_mutex_);
      said_.push_back(text);
    };
    // The same pace object is passed to fetch_with and set on the request, so both use one pace
    // for the whole run.
    V2Request request(fetch_with(client_, nullptr, &pace));
    request.set_pace(&pace);
    // Each run is granted a fresh access token, and the signer is built from the app key and
    // secret together with that token.
    const fake_v2::FakeServiceV2::Token token = fake_.grant_access();
    V2Api api(request, fake_.base(), OAuth1Signer({kAppKey, kAppSecret, token.token, token.secret}));
    V2ImageSource source(api);
    DownloadJob job;
    AlbumRef album{"Al1", "(Travel) Paris -Al1"};
    // The name and folder are set so that files land in Travel/Paris. stored() and the failure
    // names checked below depend on that relative path.
    album.name = "Paris";
    album.folders = {"Travel"};
    job.albums = {album};
    job.output_folder = folder_.string();
    job.transfers = transfers;
    // With stop_at_first_failure off, an image that fails does not stop the rest. The failure
    // tests need the good images stored and every outcome counted.
    job.stop_at_first_failure = false;
    DownloadRunner runner(client_, source, reports);
    return runner.run(job);
  }

  // Replaces the whole fake account with one album, Al1, that holds exactly these images. Each
  // call fully defines what the next run will list.
  void set_album(std::vector<Image> images) {
    fake_.set_account({"nick", {{"Al1", "Paris", "/Travel/Paris", std::move(images)}}});
  }

  // Bytes of a stored file in the album's folder. The result is an empty string when no file of
  // that name was written.
  std::string stored(const std::string& name) const {
    return read_file((folder_ / "Travel/Paris" / name).string());
  }

  fs::path folder_;
  // Thirty minutes by default. The Retry-After test lowers it to 2s so that a 3s wait goes past
  // it.
  std::chrono::seconds allowance_ = 30min;
  std::mutex said_mutex_;
  std::vector<std::string> said_;
};

TEST_F(V2RealServiceTest, VideosAreStoredAsVideosUnderStableNames) {
  set_album({
      // ArchivedUri is the still, "-D.jpg": the video comes from !largestvideo.
      fake_v2::video_with_still("Kv", "MVI_0002.MOV", jpeg_bytes("still 2"), mp4_bytes("video 2")),
      // ArchivedUri is the uploaded MOV itself.
      fake_v2::original_video("Ko", "MVI_0003.MOV", mov_bytes("original 3"), mp4_bytes("mp4 3")),
      // ArchivedUri names a MOV but holds a still: found out by its bytes.
      fake_v2::original_video("Kd", "MVI_0004.MOV", jpeg_bytes("still 4"), mp4_bytes("video 4")),
  });
  Collected first;
  const JobSummary summary = run(first);
  // If the count is wrong, the first failure's reason is printed to show why an image was not
  // stored.
  EXPECT_EQ(summary.stored, 3u) << (summary.failures.empty() ? "" : summary.failures[0].reason);
  // Expected file name and bytes for each key. The extension follows what was actually stored:
  // .mp4 wherever the video stream from the service took the place of a still or a MOV name.
  const struct {
    const char* key;
    const char* name;
    std::string bytes;
  } expected[] = {{"Kv", "MVI_0002.mp4", mp4_bytes("video 2")},
                  {"Ko", "MVI_0003.MOV", mov_bytes("original 3")},
                  {"Kd", "MVI_0004.mp4", mp4_bytes("video 4")}};
  for (const auto& e : expected) {
    EXPECT_EQ(fs::path(first.by_id.at(e.key).path).filename().string(), e.name) << e.key;
    EXPECT_EQ(stored(e.name), e.bytes) << e.key;
  }
  // Kd is listed as MVI_0004.MOV but its ArchivedUri holds a still. No file of the listed name may
  // remain, only the .mp4.
  EXPECT_FALSE(fs::exists(folder_ / "Travel/Paris" / "MVI_0004.MOV"));
  // A still's path is never fetched for the video.
  EXPECT_EQ(fake_.requests_to("/files/Al1/Kv/"), 0u);

  // A second run into the same folder must recognise all three images under the names chosen the
  // first time. Nothing is stored again, all three are skipped, and the reported file names are
  // unchanged.
  Collected second;
  const JobSummary again = run(second);
  EXPECT_EQ(again.stored, 0u);
  EXPECT_EQ(again.skipped, 3u);
  for (const auto& e : expected) {
    EXPECT_EQ(fs::path(second.by_id.at(e.key).path).filename().string(), e.name) << e.key;
  }
}

// TZ is set to the POSIX zone "XYZ-3", which is three hours east of UTC, so that a camera time
// without an offset converts to one fixed instant. The old value is restored at the end.
TEST_F(V2RealServiceTest, PhotosAreDatedByTheirOwnExifTime) {
  const char* old_zone = std::getenv("TZ");
  // The old value is copied into a string, because setenv may invalidate the pointer that getenv
  // returned.
  const std::string kept = old_zone ? old_zone : "";
  ::setenv("TZ", "XYZ-3", 1);
  ::tzset();
  // The API's time is shifted by hours, as the service does to a zone-less camera time.
  Image with_offset = image("Ke", "offset.jpg", exif_jpeg("2019:05:03 14:22:10", "+02:00"));
  // The API time is 21:22:10 UTC, far from the EXIF instant. An mtime equal to it would mean the
  // EXIF was ignored.
  with_offset.date_time_original = "2019-05-03T21:22:10+00:00";
  // This EXIF has no offset, so 14:22:10 is read as wall-clock time in the TZ set above: 11:22:10
  // UTC.
  Image wall_clock = image("Kw", "wall.jpg", exif_jpeg("2019:05:03 14:22:10", ""));
  wall_clock.date_time_original = "2019-05-03T21:22:10+00:00";
  // There is no EXIF time here, so only the API's DateTimeOriginal can date this file.
  Image api_only = image("Ka", "api.jpg", jpeg_bytes("no exif"));
  api_only.date_time_original = "2019-05-03T21:22:10+00:00";
  // There is no camera time from either source. The only date is the upload Date, which must not
  // become the mtime.
  Image upload_only = image("Ku", "upload.jpg", jpeg_bytes("no exif, no camera time"));
  upload_only.date = "2001-01-01T00:00:00+00:00";
  set_album({with_offset, wall_clock, api_only, upload_only});
  Collected reports;
  run(reports);
  // Stats the path the runner reported for the key and returns its mtime in whole seconds. A
  // failed stat is reported under the key.
  const auto mtime = [&](const char* key) {
    struct stat status {};
    EXPECT_EQ(::stat(reports.by_id.at(key).path.c_str(), &status), 0) << key;
    return static_cast<std::int64_t>(status.st_mtime);
  };
  // 2019-05-03 00:00 UTC is 1556841600, and adding 12:22:10 (44530 s) gives 1556886130. That is
  // the EXIF 14:22:10 moved back by its +02:00 offset.
  EXPECT_EQ(mtime("Ke"), 1556886130);
  EXPECT_EQ(mtime("Kw"), 1556886130 - 3600);  // 14:22:10 on a clock three hours east of UTC
  // 1556841600 + 21:22:10 (76930 s) = 1556918530, which is the API's DateTimeOriginal taken as it
  // stands.
  EXPECT_EQ(mtime("Ka"), 1556918530);
  // 978307200 is 2001-01-01 00:00:00 UTC, the upload date given above.
  EXPECT_NE(mtime("Ku"), 978307200) << "dated by the upload";
  // Restores TZ, or unsets it if it was not set before. tzset then makes the C library read the
  // restored value.
  if (old_zone) {
    ::setenv("TZ", kept.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST_F(V2RealServiceTest, ContentThatIsNotWhatTheServiceListsIsNeverStored) {
  // Kp will be answered with a sign-in page instead of its photo. Km is listed as a .JPG but its
  // bytes are a MOV. Only good.jpg is a true match.
  Image page = image("Kp", "IMG_0001.JPG", jpeg_bytes("the photo"));
  Image movie_as_photo = image("Km", "IMG_0002.JPG", mov_bytes("a movie"));
  set_album({page, movie_as_photo, image("Kg", "good.jpg", jpeg_bytes("good"))});
  // A 200 status with text/html is served once, on Kp's file path only, so the page arrives as if
  // it were a successful download.
  fake_.fail_next("/files/Al1/Kp/", {200, "text/html",
                                     "<!DOCTYPE html><html><body>Please sign in</body></html>"});
  Collected reports;
  const JobSummary summary = run(reports);
  EXPECT_EQ(summary.stored, 1u);
  EXPECT_EQ(summary.failed, 2u);
  // The reason names the file and says a web page came back, not just that the download failed.
  EXPECT_NE(reports.by_id.at("Kp").reason.find("the service sent a web page instead of IMG_0001.JPG"),
            std::string::npos)
      << reports.by_id.at("Kp").reason;
  EXPECT_NE(reports.by_id.at("Km").reason.find("video"), std::string::npos)
      << reports.by_id.at("Km").reason;
  // Failures are named as the owner knows them.
  EXPECT_EQ(reports.by_id.at("Kp").file, "Travel/Paris/IMG_0001.JPG");
  // The job's own failure list holds both images, each named by its album folder and file name.
  ASSERT_EQ(reports.failures.size(), 2u);
  for (const ImageReport& failure : reports.failures) {
    // rfind with position 0 is a prefix test: each failure must lie under Travel/Paris/IMG_000.
    EXPECT_EQ(failure.file.rfind("Travel/Paris/IMG_000", 0), 0u) << failure.file;
  }
  // good.jpg must be the only entry in the album folder, so neither the page nor the movie was
  // left behind under any name.
  for (const auto& entry : fs::directory_iterator(folder_ / "Travel/Paris")) {
    EXPECT_EQ(entry.path().filename().string(), "good.jpg");
  }
}

TEST_F(V2RealServiceTest, AMovedImageListIsFollowedOnTheSameHostOnly) {
  set_album({image("K1", "one.jpg", jpeg_bytes("1")), image("K2", "two.jpg", jpeg_bytes("2")),
             image("K3", "three.jpg", jpeg_bytes("3"))});
  // The redirect's Location is a path on the same host. It is followed, and the request that
  // follows still carries a signature the fake accepts.
  fake_.fail_next("/api/v2/album/Al1!images",
                  {301, "application/json", R"({"Code":301,"Message":"Moved Permanently"})",
                   {{"Location", "/api/v2/album/Al1!images?start=1&count=100&moved=1"}}});
  Collected moved;
  EXPECT_EQ(run(moved).stored, 3u);
  EXPECT_EQ(fake_.refused_signatures(), 0);

  // This time the Location points at another host. It is not followed, and the run reports one
  // failure.
  fake_.fail_next("/api/v2/album/Al1!images",
                  {301, "application/json", R"({"Code":301,"Message":"Moved Permanently"})",
                   {{"Location", "https://elsewhere.example/api/v2/album/Al1!images"}}});
  Collected elsewhere;
  const JobSummary summary = run(elsewhere);
  ASSERT_EQ(summary.failures.size(), 1u);
  // The reason quotes the refused target in full, so the user can see where the list was sent.
  EXPECT_NE(summary.failures[0].reason.find("https://elsewhere.example/api/v2/album/Al1!images"),
            std::string::npos)
      << summary.failures[0].reason;
  ASSERT_EQ(elsewhere.failures.size(), 1u);
  // The failure is named after the album's folder, not a file, because the image list itself
  // failed.
  EXPECT_EQ(elsewhere.failures[0].file, "Travel/Paris");
}

// A Retry-After is waited in full: the file is asked for again only after it.
TEST_F(V2RealServiceTest, ALongRetryAfterIsWaitedInFull) {
  set_album({image("K1", "one.jpg", jpeg_bytes("1"))});
  // The first request for K1's file gets a 429 that asks for a 3 second wait. The retry gets the
  // file.
  fake_.fail_next("/files/Al1/K1/", {429, "application/json",
                                     R"({"Code":429,"Message":"Too Many Requests"})",
                                     {{"Retry-After", "3"}}});
  Collected reports;
  // One transfer, so K1's file is the only file request in flight.
  EXPECT_EQ(run(reports, 1).stored, 1u);
  // Collects every request whose path begins with K1's file path, in the order the fake received
  // them.
  std::vector<fake_v2::Request> tries;
  for (const auto& request : fake_.requests()) {
    if (request.path.rfind("/files/Al1/K1/", 0) == 0) tries.push_back(request);
  }
  ASSERT_EQ(tries.size(), 2u);
  // The second try must come at least 3s after the first, which shows the Retry-After was waited
  // in full.
  EXPECT_GE(tries[1].at - tries[0].at, 3s);
  ASSERT_FALSE(said_.empty());
  EXPECT_NE(said_.front().find("waiting 3 seconds"), std::string::npos) << said_.front();

  // Past the job's allowance it gives up, naming the rate limit, without asking early.
  allowance_ = 2s;
  // The stored copy is removed so that the next run fetches K1 again instead of skipping it.
  fs::remove_all(folder_ / "Travel/Paris");
  // Clears the record so that the count below covers only this run's requests.
  fake_.clear_requests();
  fake_.fail_next("/files/Al1/K1/", {429, "application/json",
                                     R"({"Code":429,"Message":"Too Many Requests"})",
                                     {{"Retry-After", "3"}}});
  Collected spent;
  // The 2s allowance is shorter than the 3s Retry-After, so the run gives up on K1 instead of
  // waiting.
  const JobSummary summary = run(spent, 1);
  EXPECT_EQ(summary.failed, 1u);
  EXPECT_NE(spent.by_id.at("K1").reason.find("rate limit"), std::string::npos)
      << spent.by_id.at("K1").reason;
  // Only the first request is made. Giving up means never retrying before the service's wait is
  // over.
  EXPECT_EQ(fake_.requests_to("/files/Al1/K1/"), 1u);
}

// A reply that leaves no more requests than transfers holds every next
// request until the service's reset.
TEST_F(V2RealServiceTest, NoRequestGoesBeforeTheResetWhenNoneAreLeft) {
  set_album({image("K1", "one.jpg", jpeg_bytes("1")), image("K2", "two.jpg", jpeg_bytes("2"))});
  // The service's reset time in epoch seconds, two seconds from now.
  const std::int64_t reset = static_cast<std::int64_t>(std::time(nullptr)) + 2;
  fake_.limit_next_reply(0, reset);  // the image list's reply
  Collected reports;
  EXPECT_EQ(run(reports).stored, 2u);
  const std::vector<fake_v2::Request> requests = fake_.requests();
  // At least the image list and the two file requests.
  ASSERT_GE(requests.size(), 3u);
  // Each later request must come at least 1s after the first. time() drops the fraction of a
  // second, so a reset "two seconds ahead" may be only just over one second away.
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_GE(requests[i].at - requests[0].at, 1s) << requests[i].path;
  }
  ASSERT_FALSE(said_.empty());
  // The pace says why requests are held, before the first held request goes out.
  EXPECT_NE(said_.front().find("rate limit is nearly reached"), std::string::npos) << said_.front();
}

TEST_F(V2RealServiceTest, ARefusedSignatureIsDroppedOnceAndEveryRequestSaysWhoWeAre) {
  // Both files refuse a signed request. The public one can still be fetched without a signature,
  // but the private one cannot.
  Image public_file = image("Kp", "public.jpg", jpeg_bytes("public"));
  public_file.refuses_signed = true;
  Image private_file = private_image("Kq", "private.jpg", jpeg_bytes("private"));
  private_file.refuses_signed = true;
  set_album({public_file, private_file});
  Collected reports;
  run(reports);
  EXPECT_EQ(reports.by_id.at("Kp").outcome, ImageOutcome::Stored) << reports.by_id.at("Kp").reason;
  EXPECT_EQ(stored("public.jpg"), jpeg_bytes("public"));
  // The private file fails once the unsigned try is also refused, and the reason carries the 401
  // status.
  EXPECT_EQ(reports.by_id.at("Kq").outcome, ImageOutcome::Failed);
  EXPECT_NE(reports.by_id.at("Kq").reason.find("The service refused the file (401)"),
            std::string::npos)
      << reports.by_id.at("Kq").reason;
  // Each file is asked for exactly twice: once signed, then once unsigned. The signature is
  // dropped once and never retried.
  EXPECT_EQ(fake_.requests_to("/files/Al1/Kp/"), 2u);
  EXPECT_EQ(fake_.requests_to("/files/Al1/Kq/"), 2u);
  // Every request in the run, lists and files alike, carries the User-Agent. The value is formed
  // by joining the literal with PIXHOARD_VERSION, so that macro must expand to a string literal.
  for (const auto& request : fake_.requests()) {
    EXPECT_EQ(request.user_agent, "Pixhoard/" PIXHOARD_VERSION) << request.path;
  }
}

}  // namespace
}  // namespace pixhoard::v2
