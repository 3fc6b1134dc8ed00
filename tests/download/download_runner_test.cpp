// The download runner without any window, against the local fake service: the
// files it stores, the order in which its observer hears of them, a stop in the
// middle of a transfer, failed images with either setting, and files whose
// size or checksum is not what the service said.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QString>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "download/download_runner.h"
#include "fake_service/fake_endpoint.h"
#include "fake_service/fake_service.h"
#include "net/http_client.h"
#include "service/rest/replies.h"
#include "service/rest/requests.h"
#include "service/rest/rest_image_source.h"
#include "service/service_config.h"
#include "test_files.h"

namespace download_test {
namespace {

namespace fs = std::filesystem;
using pixhoard::DownloadJob;
using pixhoard::ImageOutcome;
using pixhoard::ImageReport;
using pixhoard::JobSummary;
using pixhoard::fake::Behaviour;

// The key passed both to login and to each RestImageSource, so the session and the sources share
// one.
const std::string kKey = "RUNNERTESTKEY0123456789abcdefghi";

// A folder that was never made gives an empty set rather than an error, so tests can compare it
// with {}.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Notes every call as a line, and fails the test when two calls overlap.
class RecordingObserver : public pixhoard::DownloadObserver {
 public:
  void album_started(std::size_t album, const pixhoard::AlbumRef&, std::size_t count) override {
    note("album " + std::to_string(album) + " " + std::to_string(count));
  }
  void image_started(std::size_t album, std::size_t, const std::string& id) override {
    note("start " + std::to_string(album) + " " + id);
    // Runs after the line is noted and outside the overlap guard, so a test can act as an image
    // begins.
    if (on_image_started) on_image_started(id);
  }
  void transfer_progress(const std::string& id, std::int64_t, std::int64_t) override {
    // Progress is counted in calls per image, not in bytes, and kept out of events so the order
    // checks see only the other calls; it still counts toward overlaps.
    Inside inside(*this);
    ++progress[id];
  }
  void image_done(const ImageReport& report) override {
    note("done " + std::to_string(report.album_index) + " " + report.image_id);
    // note has already let go of the mutex, so taking it again here cannot deadlock.
    const std::lock_guard lock(mutex);
    reports.push_back(report);
  }
  void album_done(std::size_t album, std::size_t done) override {
    note("album done " + std::to_string(album) + " " + std::to_string(done));
  }
  void folder_problem(const std::string& text) override { note("folder " + text); }
  void job_ended(const JobSummary&) override { note("end"); }

  // Lines in the order the calls were noted, written under mutex.
  std::vector<std::string> events;
  std::vector<ImageReport> reports;
  std::map<std::string, int> progress;
  std::function<void(const std::string&)> on_image_started;
  // Stays set once two calls were inside at once; tests expect it false, even with several
  // transfers running.
  std::atomic<bool> overlapped{false};
  std::mutex mutex;

 private:
  // exchange(true) returns the old flag, so true means another call had not yet left.
  struct Inside {
    explicit Inside(RecordingObserver& o) : o_(o) {
      if (o_.inside_.exchange(true)) o_.overlapped = true;
    }
    ~Inside() { o_.inside_ = false; }
    RecordingObserver& o_;
  };
  void note(const std::string& line) {
    Inside inside(*this);
    // A moment inside the call, so that overlapping calls would be seen.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    const std::lock_guard lock(mutex);
    events.push_back(line);
  }
  std::atomic<bool> inside_{false};
};

// An image source that says what the service would say of size, checksum and
// date, for files the fake serves.
class DescribedSource : public pixhoard::ImageSource {
 public:
  // Ids come in the map's key order and the album is not looked at, so every album of a job gets
  // the same files.
  std::vector<std::string> list_images(const pixhoard::AlbumRef&) override {
    std::vector<std::string> ids;
    for (const auto& [id, file] : files) ids.push_back(id);
    return ids;
  }
  // at() throws for an id never put in files.
  pixhoard::RemoteFile locate(const std::string& image_id) override { return files.at(image_id); }
  std::map<std::string, pixhoard::RemoteFile> files;
};

class RunnerTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kImages = 12;

  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place and makes the folder, hence the writable data().
    std::string pattern = (fs::temp_directory_path() / "pixhoard-runner-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    pixhoard::fake::Album first{"11", "First", std::string("Runs"), {}};
    // Ids 500 to 511, sizes 1000 + i * 37000 bytes: image 500 is 1000 bytes and image 511, the
    // largest, is 408000.
    for (std::size_t i = 0; i < kImages; ++i) {
      first.images.push_back({std::to_string(500 + i), std::to_string(500 + i) + "-O.jpg",
                              bytes(1000 + i * 37'000, static_cast<unsigned>(i))});
    }
    // The second album's images are 64000 bytes and 5 bytes long.
    pixhoard::fake::Album second{"22", "Second", std::string("Runs"),
                                 {{"900", "900-O.jpg", bytes(64'000, 90)}, {"901", "901-O.jpg", bytes(5, 91)}}};
    albums = {first, second};
    service.add_account({"runner@example.org", "secret", kKey, albums});
    base_url = pixhoard::fake::endpoint_config(service).secure_prefix();
    httpc.set_transport(pixhoard::Transport::Tls);
    // Logs in once over TLS; every run in the test reuses this session.
    session_id = pixhoard::read_session_id(pixhoard::send_request(
        httpc, base_url, pixhoard::login_params("runner@example.org", "secret", kKey)));
    ASSERT_FALSE(session_id.empty());
    job.output_folder = root.string();
    for (const auto& album : albums) {
      // Each job album's entry is what album_entry builds from id, title and category, and
      // folder() joins that entry to root, so files are expected under it.
      job.albums.push_back({album.id, pixhoard::album_entry({album.id, album.title, *album.category})});
    }
    // Drops the login from the log, so request checks see only what a run sends.
    service.clear_requests();
  }

  void TearDown() override { fs::remove_all(root); }

  // The observer lives as long as the test, so tests that run more than once clear its events and
  // reports themselves.
  JobSummary run(pixhoard::ImageSource& source) {
    pixhoard::DownloadRunner runner(httpc, source, observer);
    return runner.run(job);
  }
  JobSummary run() {
    pixhoard::RestImageSource source(httpc, base_url, kKey, session_id);
    return run(source);
  }

  fs::path folder(std::size_t album) const { return root / job.albums[album].entry; }

  pixhoard::fake::FakeService service;
  // Trusts the fake's own CA file; both limits are five seconds.
  pixhoard::HttpClient httpc{{service.ca_file(), {std::chrono::milliseconds(5'000), std::chrono::milliseconds(5'000)}}};
  std::vector<pixhoard::fake::Album> albums;
  std::string base_url;
  std::string session_id;
  DownloadJob job;
  RecordingObserver observer;
  fs::path root;
};

TEST_F(RunnerTest, StoresEveryFileWholeInOrderOfEvents) {
  // Each pass starts from an empty root, so the second pass finds none of the first pass's files.
  for (const int transfers : {1, 4}) {
    SCOPED_TRACE(transfers);
    fs::remove_all(root);
    fs::create_directory(root);
    observer.events.clear();
    observer.reports.clear();
    job.transfers = transfers;
    const JobSummary summary = run();

    EXPECT_EQ(summary.end, JobSummary::End::Finished);
    // Twelve images in the first album plus two in the second.
    EXPECT_EQ(summary.stored, kImages + 2);
    EXPECT_EQ(summary.failed + summary.skipped, 0u);
    EXPECT_EQ(summary.albums_done, 2u);
    std::int64_t total = 0;
    for (std::size_t a = 0; a < albums.size(); ++a) {
      std::set<std::string> expected;
      for (const auto& image : albums[a].images) {
        expected.insert(image.file_name);
        EXPECT_EQ(read_file(folder(a) / image.file_name), image.data) << image.file_name;
        total += static_cast<std::int64_t>(image.data.size());
      }
      EXPECT_EQ(names_in(folder(a)), expected);
    }
    // bytes counts every stored body: the sum of all fourteen sizes.
    EXPECT_EQ(summary.bytes, total);
    EXPECT_FALSE(observer.overlapped);

    // album_started before its images, each image started before it is done and
    // done exactly once, the album done after them, the job's end last. With one
    // transfer each album is whole before the next one starts; with more, the
    // next albums' images may begin while the last ones of an album are in flight.
    const auto& events = observer.events;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "end");
    std::map<std::string, int> started, done;
    std::map<std::string, std::size_t> album_of;
    for (std::size_t a = 0; a < albums.size(); ++a) {
      for (const auto& image : albums[a].images) album_of[std::to_string(a) + " " + image.id] = a;
    }
    std::set<std::size_t> open, closed;
    std::size_t album = 0;
    for (const std::string& line : events) {
      // This prefix is tested before "album ", which it also starts with; substr(11) skips "album
      // done " to the index.
      if (line.rfind("album done ", 0) == 0) {
        const std::size_t index = std::stoul(line.substr(11));
        ASSERT_LT(index, albums.size());
        EXPECT_EQ(line, "album done " + std::to_string(index) + " " + std::to_string(albums[index].images.size()));
        for (const auto& image : albums[index].images) {
          EXPECT_EQ(done[std::to_string(index) + " " + image.id], 1) << line << " before " << image.id;
        }
        EXPECT_EQ(open.erase(index), 1u) << line;
        closed.insert(index);
      } else if (line.rfind("album ", 0) == 0) {
        // Only with one transfer must no album be open when the next starts.
        if (transfers == 1) {
          EXPECT_TRUE(open.empty()) << line;
        }
        // album_started arrives in job order with the album's image count; album counts them.
        EXPECT_EQ(line, "album " + std::to_string(album) + " " + std::to_string(albums[album].images.size()));
        open.insert(album);
        ++album;
      } else if (line.rfind("start ", 0) == 0) {
        // substr(6) leaves "<album> <id>", the key of album_of, and that image's album must be
        // open.
        EXPECT_TRUE(open.count(album_of[line.substr(6)])) << line;
        ++started[line.substr(6)];
      } else if (line.rfind("done ", 0) == 0) {
        // substr(5) leaves the same key; an image is done only after exactly one start.
        EXPECT_EQ(started[line.substr(5)], 1) << line;
        ++done[line.substr(5)];
      }
    }
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(closed.size(), albums.size());
    EXPECT_EQ(album, albums.size());
    EXPECT_EQ(done.size(), kImages + 2);
    for (const auto& [image, count] : done) EXPECT_EQ(count, 1) << image;
    for (const auto& report : observer.reports) EXPECT_EQ(report.outcome, ImageOutcome::Stored);
  }
  // Bodies over one read report their progress.
  EXPECT_GT(observer.progress["511"], 0);
}

// An existing 900-O.jpg in album 1 is counted as skipped and left holding "here"; the other
// thirteen images count as stored though nothing is written or fetched.
TEST_F(RunnerTest, DryRunWritesAndTransfersNothing) {
  fs::create_directory(folder(1));
  std::ofstream(folder(1) / "900-O.jpg") << "here";
  job.dry_run = true;
  const JobSummary summary = run();
  EXPECT_EQ(summary.end, JobSummary::End::Finished);
  EXPECT_EQ(summary.stored, kImages + 1);
  EXPECT_EQ(summary.skipped, 1u);
  // Only the folder made above exists: album 0's folder is never created.
  EXPECT_EQ(names_in(root), std::set<std::string>{job.albums[1].entry});
  EXPECT_EQ(names_in(folder(1)), std::set<std::string>{"900-O.jpg"});
  // No request path may start with "/photos/", where the fake serves image bodies.
  for (const auto& request : service.requests()) EXPECT_EQ(request.path.rfind("/photos/", 0), std::string::npos);
}

TEST_F(RunnerTest, StopMidTransferEndsSoonAndLeavesNoPartFile) {
  for (const int transfers : {1, 4}) {
    SCOPED_TRACE(transfers);
    fs::remove_all(root);
    fs::create_directory(root);
    service.clear_behaviours();
    // Every file of the first album would take ten seconds.
    for (const auto& image : albums[0].images) {
      Behaviour slow;
      slow.kind = Behaviour::Kind::Slow;
      slow.body = image.data;
      // A tenth of the body each second, at least 10 bytes: image 511's 408000 bytes go at 40800 a
      // second.
      slow.bytes_per_second = std::max<std::size_t>(10, image.data.size() / 10);
      service.on_path("/photos/11/" + image.file_name, slow);
    }
    job.transfers = transfers;
    pixhoard::RestImageSource source(httpc, base_url, kKey, session_id);
    pixhoard::DownloadRunner runner(httpc, source, observer);
    std::chrono::steady_clock::time_point stopped_at;
    std::thread stopper([&] {
      // Once the transfers are under way.
      for (int i = 0; i < 500 && service.requests_for("/photos/11/" + albums[0].images[0].file_name).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // Up to 500 polls of 10 ms wait for the first image's request; these 200 ms more put the
      // stop inside a transfer.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      stopped_at = std::chrono::steady_clock::now();
      runner.request_stop();
    });
    const JobSummary summary = runner.run(job);
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    // Though each body needs ten seconds, run must return within three of the stop.
    EXPECT_LT(ended - stopped_at, std::chrono::milliseconds(3'000)) << "the transfers in flight went on";
    EXPECT_EQ(summary.end, JobSummary::End::Stopped);
    EXPECT_EQ(summary.stored, 0u);
    // No part file or partial image is left in album 0's folder, and album 1 is never begun.
    EXPECT_EQ(names_in(folder(0)), std::set<std::string>{});
    EXPECT_FALSE(fs::exists(folder(1)));
    // No more image addresses may be asked for than there are transfer slots.
    EXPECT_TRUE(service.requests_for("smugmug.images.getURLs").size() <= static_cast<std::size_t>(transfers));
    service.clear_requests();
  }
}

// A file trickled at a byte a second, through the real transport with an
// observer that hears its progress (as every front end's does): the image
// fails as crawling once the window is over, on this run and on the next one
// too, while the others of its album are stored. The window is made short
// here; crawl_floor_test holds the real one to a kibibyte a second over a minute.
TEST_F(RunnerTest, AFileTrickledAtAByteASecondFailsAsCrawlingOnEveryRun) {
  using namespace std::chrono_literals;
  constexpr auto kWindow = 3s;
  pixhoard::HttpLimits limits{5s, 5s};
  limits.crawl_window = kWindow;
  pixhoard::HttpClient client{{service.ca_file(), limits}};
  client.set_transport(pixhoard::Transport::Tls);
  Behaviour trickle;
  trickle.kind = Behaviour::Kind::Slow;
  // Ten thousand bytes at one a second would take almost three hours.
  trickle.body = albums[0].images[3].data.substr(0, 10'000);
  trickle.bytes_per_second = 1;
  // The job goes on past the failure, so the other thirteen images are stored.
  job.stop_at_first_failure = false;
  job.transfers = 2;
  // The second attempt runs with a fresh source and runner against a fresh root, and must end just
  // as the first did.
  for (const int attempt : {1, 2}) {
    SCOPED_TRACE(attempt);
    service.clear_behaviours();
    service.on_path("/photos/11/503-O.jpg", trickle);
    observer.progress.clear();
    pixhoard::RestImageSource source(client, base_url, kKey, session_id);
    pixhoard::DownloadRunner runner(client, source, observer);
    const auto start = std::chrono::steady_clock::now();
    auto running = std::async(std::launch::async, [&] { return runner.run(job); });
    // A trickle that is never given up would take hours: cut it off, and fail.
    const bool ended_by_itself = running.wait_for(30s) == std::future_status::ready;
    // If the run has not ended, the fake is released before get() waits on it, and the assertion
    // below fails the attempt.
    if (!ended_by_itself) service.release();
    const JobSummary summary = running.get();
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(ended_by_itself) << "the trickle was still arriving after 30 s";
    // The image must not fail before the window is over, nor long after it.
    EXPECT_GE(took, kWindow);
    EXPECT_LT(took, kWindow + 10s);
    ASSERT_EQ(summary.failures.size(), 1u);
    EXPECT_EQ(summary.failures[0].image_id, "503");
    EXPECT_EQ(summary.failures[0].reason,
              "Read timed out: the server sent less than 1 KiB a second over 3 seconds.");
    EXPECT_GT(observer.progress["503"], 0) << "its progress was heard as it trickled";
    EXPECT_EQ(summary.stored, kImages + 1);
    // The failed image leaves no file under its name.
    EXPECT_FALSE(fs::exists(folder(0) / "503-O.jpg"));
    fs::remove_all(root);
    fs::create_directory(root);
  }
}

// One transfer that stops at the first failure, and one and four transfers that go on past it.
TEST_F(RunnerTest, AFailedImageStopsTheJobOrIsPassedBy) {
  Behaviour missing;
  missing.status = 404;
  missing.body = "Not Found";
  const struct {
    bool stop_at_first_failure;
    int transfers;
  } cases[] = {{true, 1}, {false, 1}, {false, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stop_at_first_failure) + " " + std::to_string(c.transfers));
    fs::remove_all(root);
    fs::create_directory(root);
    service.clear_behaviours();
    // 503 is the fourth image of the first album.
    service.on_path("/photos/11/503-O.jpg", missing);
    job.stop_at_first_failure = c.stop_at_first_failure;
    job.transfers = c.transfers;
    observer.reports.clear();
    const JobSummary summary = run();
    ASSERT_EQ(summary.failures.size(), 1u);
    EXPECT_EQ(summary.failures[0].image_id, "503");
    EXPECT_EQ(summary.failures[0].reason, "HTTP/1.1 404 Not Found");
    EXPECT_FALSE(fs::exists(folder(0) / "503-O.jpg"));
    if (c.stop_at_first_failure) {
      EXPECT_EQ(summary.end, JobSummary::End::Failed);
      EXPECT_EQ(summary.failure, "Download stopped: HTTP/1.1 404 Not Found (image 503 of album " + job.albums[0].entry + ")");
      // Images 500, 501 and 502 came before it; the second album's folder is never made.
      EXPECT_EQ(summary.stored, 3u);
      EXPECT_FALSE(fs::exists(folder(1)));
    } else {
      EXPECT_EQ(summary.end, JobSummary::End::Finished);
      // Thirteen stored and one failed: eleven files in the first folder and both in the second.
      EXPECT_EQ(summary.stored, kImages + 1);
      EXPECT_EQ(summary.failed, 1u);
      EXPECT_EQ(names_in(folder(0)).size(), kImages - 1);
      EXPECT_EQ(names_in(folder(1)).size(), 2u);
    }
  }
}

// Each case describes 900-O.jpg with a size and an MD5 or only a size, and may put an earlier copy
// in place first. The file is stored only when what is given matches, with the checksum compared
// without regard to case. Without an MD5, a copy of the given size is kept and skipped, while a
// shorter one is fetched again.
TEST_F(RunnerTest, WhatTheServiceSaysOfAFileIsChecked) {
  const std::string data = albums[1].images[0].data;
  // Lowercase hex, as toHex gives it.
  const std::string md5 =
      QCryptographicHash::hash(QByteArray(data.data(), static_cast<qsizetype>(data.size())), QCryptographicHash::Md5)
          .toHex()
          .toStdString();
  const std::string url = service.http_base() + "/photos/22/900-O.jpg";
  const auto size = static_cast<std::int64_t>(data.size());
  const struct {
    const char* name;
    std::optional<std::int64_t> size;
    std::string md5;
    const char* existing;  // nullptr: none
    bool stored;
  } cases[] = {
      {"size and checksum right", size, md5, nullptr, true},
      {"size wrong", size + 1, md5, nullptr, false},
      {"checksum wrong", size, std::string(32, '0'), nullptr, false},
      {"checksum in capitals", size, QString::fromStdString(md5).toUpper().toStdString(), nullptr, true},
      {"a broken earlier copy is fetched again", size, {}, "short", true},
      {"a copy of the right size is kept", size, {}, nullptr, false},
  };
  // A single album whose entry is "described", so every case writes under root/described.
  job.albums = {{"22", "described"}};
  job.stop_at_first_failure = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root / "described");
    // This case has no existing text; its copy is data.size() bytes of 'k', so a kept copy is told
    // apart from a fetched one.
    const bool keep_copy = std::string(c.name) == "a copy of the right size is kept";
    if (c.existing != nullptr || keep_copy) {
      fs::create_directory(root / "described");
      std::ofstream(root / "described" / "900-O.jpg") << (keep_copy ? std::string(data.size(), 'k') : c.existing);
    }
    DescribedSource source;
    source.files["900"] = {url, "900-O.jpg", c.size, c.md5, std::int64_t{1'000'000'000}, {}, false, false, {}, pixhoard::MediaKind::Unknown, {}, nullptr};
    const JobSummary summary = run(source);
    if (c.stored) {
      EXPECT_EQ(summary.stored, 1u);
      EXPECT_EQ(read_file(root / "described" / "900-O.jpg"), data);
      struct stat info {};
      ASSERT_EQ(::stat((root / "described" / "900-O.jpg").c_str(), &info), 0);
      // 1000000000 is the date given in the RemoteFile above; the stored file must carry it as its
      // modification time.
      EXPECT_EQ(info.st_mtime, 1'000'000'000);
    } else if (keep_copy) {
      EXPECT_EQ(summary.skipped, 1u);
      EXPECT_EQ(read_file(root / "described" / "900-O.jpg"), std::string(data.size(), 'k'));
    } else {
      EXPECT_EQ(summary.failed, 1u);
      // A failed check leaves no file behind, whole or partial.
      EXPECT_EQ(names_in(root / "described"), std::set<std::string>{});
    }
  }
}

}  // namespace
}  // namespace download_test
