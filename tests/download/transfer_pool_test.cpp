// One pool of transfers for a whole job of many small albums: transfers
// overlap across albums and never exceed the job's number, the observer hears
// each album and image in the promised order, a stop while image lists are
// read ahead leaves one report per started image, a failed list read ahead
// ends the job in album order, and an observer that throws ends it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "download/download_runner.h"
#include "fake_service/fake_endpoint.h"
#include "fake_service/fake_service.h"
#include "net/http_client.h"
#include "service/rest/replies.h"
#include "service/rest/requests.h"
#include "service/rest/rest_image_source.h"
#include "test_files.h"

namespace download_test {
namespace {

namespace fs = std::filesystem;
using pixhoard::AlbumRef;
using pixhoard::DownloadJob;
using pixhoard::ImageReport;
using pixhoard::JobSummary;

const std::string kKey = "POOLTESTKEY0123456789abcdefghijk";
constexpr std::size_t kAlbums = 12;
constexpr std::size_t kImagesPerAlbum = 3;
constexpr auto kLongestWait = std::chrono::seconds(10);

// The protocol's own source, watched: how many lists and images are in hand at
// once, and a rendezvous that holds the first images until `meet` of them are
// being located together (a bounded wait: a runner that cannot overlap them
// fails the count, it does not hang).
class WatchedSource : public pixhoard::ImageSource {
 public:
  explicit WatchedSource(pixhoard::ImageSource& inner) : inner_(inner) {}

  std::vector<std::string> list_images(const AlbumRef& album) override {
    const Busy busy(*this);
    {
      std::unique_lock lock(mutex_);
      ++lists_;
      changed_.notify_all();
      if (failing_album == album.id) throw std::runtime_error("the list broke");
      if (album.id == "0" && first_list_waits_for > 0) {
        // The first album's list is slow: the next ones are asked meanwhile.
        changed_.wait_for(lock, kLongestWait, [&] { return lists_ >= first_list_waits_for; });
        lists_beside_first = lists_;
      }
      if (hold_lists_after && std::stoul(album.id) > *hold_lists_after) {
        ++held_lists;
        changed_.notify_all();
        changed_.wait_for(lock, kLongestWait, [&] { return lists_released_; });
      }
    }
    return inner_.list_images(album);
  }

  // The albums named in `kept` are whole on disk, each with `kept_files` files.
  // Each decision takes `kept_takes`, as a disk's stats do.
  std::optional<std::size_t> album_kept(const AlbumRef& album) override {
    std::this_thread::sleep_for(kept_takes);
    const std::lock_guard lock(mutex_);
    if (!kept.count(album.id)) return std::nullopt;
    return kept_files;
  }
  void album_done(const AlbumRef& album) override {
    const std::lock_guard lock(mutex_);
    EXPECT_TRUE(albums_done.insert(album.id).second) << album.id << " done twice";
    inner_.album_done(album);
  }

  pixhoard::RemoteFile locate(const std::string& image_id) override {
    const Busy busy(*this);
    {
      std::unique_lock lock(mutex_);
      if (++arrived_ <= meet) {
        changed_.notify_all();
        met = changed_.wait_for(lock, kLongestWait, [&] { return arrived_ >= meet; });
      }
    }
    return inner_.locate(image_id);
  }

  void release_lists() {
    const std::lock_guard lock(mutex_);
    lists_released_ = true;
    changed_.notify_all();
  }
  bool wait_for_held_lists(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kLongestWait, [&] { return held_lists >= count; });
  }

  std::set<std::string> kept;
  std::size_t kept_files = 7;
  std::chrono::milliseconds kept_takes{0};
  std::set<std::string> albums_done;
  std::size_t meet = 0;
  int first_list_waits_for = 0;
  int lists_beside_first = 0;
  std::string failing_album;
  std::optional<unsigned long> hold_lists_after;
  std::atomic<bool> met{true};
  std::atomic<int> most_busy{0};
  int held_lists = 0;

 private:
  struct Busy {
    explicit Busy(WatchedSource& s) : s_(s) {
      const int now = ++s_.busy_;
      int most = s_.most_busy.load();
      while (now > most && !s_.most_busy.compare_exchange_weak(most, now)) {
      }
    }
    ~Busy() { --s_.busy_; }
    WatchedSource& s_;
  };

  pixhoard::ImageSource& inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<int> busy_{0};
  std::size_t arrived_ = 0;
  int lists_ = 0;
  bool lists_released_ = false;
};

// Every call as an event, checked against the observer's contract as it comes.
class ContractObserver : public pixhoard::DownloadObserver {
 public:
  void album_started(std::size_t album, const AlbumRef&, std::size_t count) override {
    call("album_started " + std::to_string(album));
    EXPECT_FALSE(started_albums.count(album)) << album;
    if (!started_albums.empty()) {
      EXPECT_GT(album, *started_albums.rbegin()) << "albums start in order";
    }
    started_albums.insert(album);
    listed[album] = count;
    if (throw_at_album && *throw_at_album == album) {
      thrown = true;
      throw std::runtime_error("the window has gone");
    }
  }
  void image_started(std::size_t album, std::size_t image, const std::string& id) override {
    call("image_started " + id);
    EXPECT_TRUE(started_albums.count(album)) << "image " << id << " before its album started";
    EXPECT_FALSE(done_albums.count(album)) << id;
    EXPECT_LT(image, listed[album]);
    EXPECT_TRUE(started_images.insert(id).second) << id << " started twice";
    most_in_flight = std::max(most_in_flight, ++in_flight);
    if (on_image_started) on_image_started(album);
  }
  void image_done(const ImageReport& report) override {
    call("image_done " + report.image_id);
    EXPECT_TRUE(started_images.count(report.image_id)) << report.image_id;
    EXPECT_TRUE(reported.insert(report.image_id).second) << report.image_id << " reported twice";
    EXPECT_FALSE(done_albums.count(report.album_index));
    --in_flight;
    ++reports_of[report.album_index];
  }
  void album_done(std::size_t album, std::size_t) override {
    call("album_done " + std::to_string(album));
    EXPECT_TRUE(started_albums.count(album));
    EXPECT_TRUE(done_albums.insert(album).second);
  }
  void album_unchanged(std::size_t album, const AlbumRef&, std::size_t files) override {
    call("album_unchanged " + std::to_string(album));
    EXPECT_FALSE(started_albums.count(album)) << album;
    if (!started_albums.empty()) {
      EXPECT_GT(album, *started_albums.rbegin()) << "albums are told in order";
    }
    EXPECT_TRUE(unchanged.emplace(album, files).second) << album << " told twice";
  }
  void job_ended(const JobSummary&) override {
    call("job_ended");
    ended = true;
  }

  std::vector<std::string> events;
  std::set<std::size_t> started_albums, done_albums;
  std::map<std::size_t, std::size_t> listed, reports_of, unchanged;
  std::set<std::string> started_images, reported;
  int in_flight = 0;
  int most_in_flight = 0;
  bool ended = false;
  bool thrown = false;
  std::optional<std::size_t> throw_at_album;
  std::function<void(std::size_t album)> on_image_started;

 private:
  void call(const std::string& event) {
    EXPECT_FALSE(ended) << event << " after job_ended";
    EXPECT_FALSE(thrown) << event << " after a call threw";
    events.push_back(event);
  }
};

class TransferPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pixhoard-pool-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    for (std::size_t a = 0; a < kAlbums; ++a) {
      pixhoard::fake::Album album{std::to_string(a), "Small " + std::to_string(a),
                                  std::string("Pool"), {}};
      for (std::size_t i = 0; i < kImagesPerAlbum; ++i) {
        const std::string id = std::to_string(1000 + a * 10 + i);
        album.images.push_back({id, id + ".jpg", bytes(3000 + i * 500, static_cast<unsigned>(a * 10 + i))});
      }
      albums.push_back(album);
    }
    service.add_account({"pool@example.org", "secret", kKey, albums});
    base_url = pixhoard::fake::endpoint_config(service).secure_prefix();
    httpc.set_transport(pixhoard::Transport::Tls);
    session_id = pixhoard::read_session_id(pixhoard::send_request(
        httpc, base_url, pixhoard::login_params("pool@example.org", "secret", kKey)));
    ASSERT_FALSE(session_id.empty());
    job.output_folder = root.string();
    job.stop_at_first_failure = true;
    for (const auto& album : albums) {
      job.albums.push_back({album.id, pixhoard::album_entry({album.id, album.title, *album.category})});
    }
  }
  void TearDown() override { fs::remove_all(root); }

  std::size_t stored_files() const {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) count += entry.is_regular_file();
    return count;
  }

  pixhoard::fake::FakeService service;
  pixhoard::HttpClient httpc{{service.ca_file(), {std::chrono::milliseconds(5'000), std::chrono::milliseconds(5'000)}}};
  std::vector<pixhoard::fake::Album> albums;
  std::string base_url;
  std::string session_id;
  DownloadJob job;
  fs::path root;
};

TEST_F(TransferPoolTest, TransfersOverlapAcrossAlbumsAndNeverExceedTheirNumber) {
  for (const int transfers : {1, 8}) {
    SCOPED_TRACE(transfers);
    fs::remove_all(root);
    fs::create_directory(root);
    job.transfers = transfers;
    pixhoard::RestImageSource rest(httpc, base_url, kKey, session_id);
    WatchedSource source(rest);
    // Eight images at once span at least three albums of three.
    source.meet = static_cast<std::size_t>(transfers);
    source.first_list_waits_for = transfers;
    ContractObserver observer;
    pixhoard::DownloadRunner runner(httpc, source, observer);
    const JobSummary summary = runner.run(job);

    EXPECT_EQ(summary.end, JobSummary::End::Finished) << summary.failure;
    EXPECT_EQ(summary.stored, kAlbums * kImagesPerAlbum);
    EXPECT_EQ(summary.albums_done, kAlbums);
    EXPECT_EQ(stored_files(), kAlbums * kImagesPerAlbum);
    EXPECT_TRUE(source.met) << "the first images were never fetched together";
    // Lists are read ahead as far as the number of transfers, and no further.
    EXPECT_EQ(source.lists_beside_first, transfers);
    EXPECT_EQ(observer.most_in_flight, transfers);
    EXPECT_LE(source.most_busy, transfers) << "lists and images in hand at once";
    EXPECT_EQ(observer.done_albums.size(), kAlbums);
    for (const auto& [album, count] : observer.reports_of) EXPECT_EQ(count, kImagesPerAlbum) << album;
    ASSERT_FALSE(observer.events.empty());
    EXPECT_EQ(observer.events.back(), "job_ended");
    if (transfers == 1) {
      // One transfer keeps the order of a job without a pool: each album whole,
      // its list read only once the album before it is done.
      std::vector<std::string> expected;
      for (std::size_t a = 0; a < kAlbums; ++a) {
        expected.push_back("album_started " + std::to_string(a));
        for (const auto& image : albums[a].images) {
          expected.push_back("image_started " + image.id);
          expected.push_back("image_done " + image.id);
        }
        expected.push_back("album_done " + std::to_string(a));
      }
      expected.push_back("job_ended");
      EXPECT_EQ(observer.events, expected);
      EXPECT_EQ(service.requests_for("smugmug.images.get").size(), kAlbums);
    }
    service.clear_requests();
  }
}

TEST_F(TransferPoolTest, AStopWhileListsAreReadAheadReportsEachStartedImageOnce) {
  for (const int transfers : {1, 8}) {
    SCOPED_TRACE(transfers);
    fs::remove_all(root);
    fs::create_directory(root);
    job.transfers = transfers;
    pixhoard::RestImageSource rest(httpc, base_url, kKey, session_id);
    WatchedSource source(rest);
    // The lists after the first two wait for the stop.
    source.hold_lists_after = 1;
    ContractObserver observer;
    pixhoard::DownloadRunner runner(httpc, source, observer);
    observer.on_image_started = [&](std::size_t album) {
      if (album != 1 || runner.stop_requested()) return;
      // Read ahead: with more than one transfer, lists beyond album 1 are in hand.
      if (transfers > 1) {
        EXPECT_TRUE(source.wait_for_held_lists(1));
      }
      runner.request_stop();
      source.release_lists();
    };
    const JobSummary summary = runner.run(job);

    EXPECT_EQ(summary.end, JobSummary::End::Stopped);
    EXPECT_EQ(observer.started_images, observer.reported);
    EXPECT_EQ(observer.events.back(), "job_ended");
    // Albums 0 and 1 started, and each is told done once its images are told.
    EXPECT_EQ(observer.started_albums, (std::set<std::size_t>{0, 1}));
    EXPECT_EQ(observer.done_albums, (std::set<std::size_t>{0, 1}));
    EXPECT_EQ(transfers > 1, source.held_lists > 0);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      EXPECT_EQ(entry.path().filename().string().find(".pixhoard-part-"), std::string::npos)
          << entry.path();
    }
  }
}

// An album the source keeps whole is neither listed nor gone through: told
// once, in its turn, its files counted as skipped.
TEST_F(TransferPoolTest, AKeptAlbumIsToldOnceInItsTurnAndNeverListed) {
  for (const int transfers : {1, 8}) {
    SCOPED_TRACE(transfers);
    fs::remove_all(root);
    fs::create_directory(root);
    job.transfers = transfers;
    pixhoard::RestImageSource rest(httpc, base_url, kKey, session_id);
    WatchedSource source(rest);
    source.kept = {"1", "3"};
    ContractObserver observer;
    pixhoard::DownloadRunner runner(httpc, source, observer);
    const JobSummary summary = runner.run(job);

    EXPECT_EQ(summary.end, JobSummary::End::Finished);
    EXPECT_EQ(observer.unchanged, (std::map<std::size_t, std::size_t>{{1, 7}, {3, 7}}));
    EXPECT_FALSE(observer.started_albums.count(1));
    EXPECT_FALSE(observer.started_albums.count(3));
    EXPECT_EQ(observer.started_albums.size(), kAlbums - 2);
    EXPECT_EQ(summary.skipped, 14u);
    EXPECT_EQ(summary.stored, (kAlbums - 2) * kImagesPerAlbum);
    EXPECT_EQ(summary.albums_done, kAlbums);
    EXPECT_EQ(stored_files(), (kAlbums - 2) * kImagesPerAlbum);
    EXPECT_FALSE(fs::exists(root / job.albums[1].entry));
    // Told between the albums around it.
    const auto at = [&](const std::string& event) {
      return std::find(observer.events.begin(), observer.events.end(), event) -
             observer.events.begin();
    };
    EXPECT_LT(at("album_started 0"), at("album_unchanged 1"));
    EXPECT_LT(at("album_unchanged 1"), at("album_started 2"));
    // The source heard of each album gone through, and of no kept one.
    std::set<std::string> through;
    for (std::size_t a = 0; a < kAlbums; ++a) {
      if (a != 1 && a != 3) through.insert(std::to_string(a));
    }
    EXPECT_EQ(source.albums_done, through);
  }
}

TEST_F(TransferPoolTest, AFailedListReadAheadEndsTheJobInAlbumOrder) {
  // Albums before the broken one kept whole or fetched: whoever opens it, the
  // job ends only once they are done, and nothing after it starts.
  for (const std::set<std::size_t>& kept : {std::set<std::size_t>{}, std::set<std::size_t>{0, 1, 2},
                                            std::set<std::size_t>{1, 2},
                                            std::set<std::size_t>{0, 2}}) {
    for (const int transfers : {1, 8}) {
      for (const bool stop_at_first_failure : {true, false}) {
        SCOPED_TRACE(std::to_string(kept.size()) + " kept, " + std::to_string(transfers) +
                     (stop_at_first_failure ? " stops" : " goes on"));
        fs::remove_all(root);
        fs::create_directory(root);
        job.transfers = transfers;
        job.stop_at_first_failure = stop_at_first_failure;
        pixhoard::RestImageSource rest(httpc, base_url, kKey, session_id);
        WatchedSource source(rest);
        source.failing_album = "3";
        for (const std::size_t album : kept) source.kept.insert(std::to_string(album));
        ContractObserver observer;
        pixhoard::DownloadRunner runner(httpc, source, observer);
        const JobSummary summary = runner.run(job);

        ASSERT_EQ(summary.failures.size(), 1u);
        EXPECT_EQ(summary.failures[0].album_index, 3u);
        EXPECT_EQ(summary.failures[0].image_id, "");
        EXPECT_EQ(observer.started_images, observer.reported);
        EXPECT_FALSE(observer.started_albums.count(3));
        std::set<std::size_t> told_kept;
        for (const auto& [album, files] : observer.unchanged) told_kept.insert(album);
        EXPECT_EQ(told_kept, kept);
        if (stop_at_first_failure) {
          EXPECT_EQ(summary.end, JobSummary::End::Failed);
          EXPECT_EQ(summary.failure, "Download stopped: the list broke (image list of album " +
                                         job.albums[3].entry + ")");
          // The albums before it whole, none after it begun.
          std::set<std::size_t> fetched;
          for (std::size_t album = 0; album < 3; ++album) {
            if (!kept.count(album)) fetched.insert(album);
          }
          EXPECT_EQ(observer.started_albums, fetched);
          EXPECT_EQ(observer.done_albums, fetched);
          EXPECT_EQ(summary.stored, fetched.size() * kImagesPerAlbum);
          EXPECT_EQ(stored_files(), fetched.size() * kImagesPerAlbum);
        } else {
          EXPECT_EQ(summary.end, JobSummary::End::Finished);
          EXPECT_EQ(summary.stored, (kAlbums - 1 - kept.size()) * kImagesPerAlbum);
          EXPECT_EQ(observer.done_albums.size(), kAlbums - 1 - kept.size());
        }
      }
    }
  }
}

// Runs of kept albums between albums fetched, their decisions coming back in
// any order: each told once, in album order, whichever thread opens it.
TEST_F(TransferPoolTest, KeptAlbumsBetweenFetchedOnesAreToldInAlbumOrder) {
  for (const int transfers : {1, 3, 8}) {
    SCOPED_TRACE(std::to_string(transfers) + " transfers");
    fs::remove_all(root);
    fs::create_directory(root);
    job.transfers = transfers;
    pixhoard::RestImageSource rest(httpc, base_url, kKey, session_id);
    WatchedSource source(rest);
    source.kept_takes = std::chrono::milliseconds(5);
    for (std::size_t a = 0; a < kAlbums; ++a) {
      if (a % 4 != 0) source.kept.insert(std::to_string(a));
    }
    ContractObserver observer;
    pixhoard::DownloadRunner runner(httpc, source, observer);
    const JobSummary summary = runner.run(job);

    EXPECT_EQ(summary.end, JobSummary::End::Finished) << summary.failure;
    EXPECT_EQ(observer.unchanged.size(), source.kept.size());
    EXPECT_EQ(observer.started_albums.size(), kAlbums - source.kept.size());
    EXPECT_EQ(summary.albums_done, kAlbums);
    EXPECT_EQ(summary.stored, (kAlbums - source.kept.size()) * kImagesPerAlbum);
    EXPECT_EQ(stored_files(), (kAlbums - source.kept.size()) * kImagesPerAlbum);
    // Every album told in album order, kept or started.
    std::vector<std::size_t> told;
    for (const std::string& event : observer.events) {
      for (const std::string prefix : {"album_started ", "album_unchanged "}) {
        if (event.rfind(prefix, 0) == 0) told.push_back(std::stoul(event.substr(prefix.size())));
      }
    }
    std::vector<std::size_t> in_order(kAlbums);
    std::iota(in_order.begin(), in_order.end(), 0);
    EXPECT_EQ(told, in_order);
  }
}

TEST_F(TransferPoolTest, AnObserverThatThrowsEndsTheJob) {
  for (const int transfers : {1, 8}) {
    SCOPED_TRACE(transfers);
    fs::remove_all(root);
    fs::create_directory(root);
    job.transfers = transfers;
    pixhoard::RestImageSource rest(httpc, base_url, kKey, session_id);
    WatchedSource source(rest);
    ContractObserver observer;
    observer.throw_at_album = 4;
    pixhoard::DownloadRunner runner(httpc, source, observer);
    EXPECT_THROW(runner.run(job), std::runtime_error);
    EXPECT_TRUE(observer.thrown);
    EXPECT_FALSE(observer.ended);
    // Nothing of a later album began, and no part file stayed.
    for (const std::size_t album : observer.started_albums) EXPECT_LE(album, 4u);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      EXPECT_EQ(entry.path().filename().string().find(".pixhoard-part-"), std::string::npos)
          << entry.path();
    }
    EXPECT_FALSE(runner.stop_requested()) << "the stop stands only while the job runs";
  }
}

}  // namespace
}  // namespace download_test
