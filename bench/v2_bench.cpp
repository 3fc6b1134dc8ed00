// Several transfers at once against one, on the current API over a slow link.
//
// An account of one album of 1000 small images on the local fake of the
// current API, every reply held back 20 ms as a distant server's round trip
// would, listed 100 images a page. The download runner fetches everything
// through the account's own image source (signed in with a token the fake
// granted, kept in a token file in a temporary folder): first with one
// transfer, the baseline, then with eight, each into a fresh folder and each
// run checked: every image stored, every file whole. Both times and their
// ratio are printed, never asserted; the program fails only when a run did
// not store every file.

#include <curl/curl.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "curl_loop.h"
#include "download/download_runner.h"
#include "fake_service_v2/fake_service_v2.h"
#include "image_bytes.h"
#include "net/http_client.h"
#include "service/rest/replies.h"
#include "service/service_config.h"
#include "service/v2/token_store.h"
#include "service/v2/v2_account.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::seconds_since;

const std::string kKey = "bench-v2-key";
const std::string kSecret = "bench-v2-secret";
constexpr int kAlbums = 1;
constexpr int kImagesPerAlbum = 1000;
constexpr int kImages = kAlbums * kImagesPerAlbum;
constexpr std::size_t kImageSize = 16 * 1024;
constexpr std::chrono::milliseconds kReplyDelay{20};
constexpr int kPageSize = 100;
constexpr int kManyTransfers = 8;
constexpr double kGoal = 7.0;

pixhoard::fake_v2::Account bench_account() {
  pixhoard::fake_v2::Account account{"bench", {}};
  for (int a = 0; a < kAlbums; ++a) {
    const std::string name = "Thousand " + std::to_string(a + 1);
    pixhoard::fake_v2::Album album{"BenchAl" + std::to_string(a + 1), name,
                                   "/Bench/Thousand-" + std::to_string(a + 1), {}};
    for (int i = 0; i < kImagesPerAlbum; ++i) {
      const int index = a * kImagesPerAlbum + i;
      pixhoard::fake_v2::Image image;
      image.key = "Bi" + std::to_string(100000 + index);
      image.serial = 1;
      char file_name[32];
      std::snprintf(file_name, sizeof file_name, "IMG_%04d.jpg", i);
      image.file_name = file_name;
      image.data = bench::image_bytes(kImageSize, index);
      album.images.push_back(std::move(image));
    }
    account.albums.push_back(std::move(album));
  }
  return account;
}

// Where each image went, by ImageKey.
class StoredFiles : public pixhoard::DownloadObserver {
 public:
  void image_done(const pixhoard::ImageReport& report) override {
    std::lock_guard lock(mutex_);
    if (report.outcome == pixhoard::ImageOutcome::Stored) paths[report.image_id] = report.path;
  }
  std::map<std::string, std::string> paths;

 private:
  std::mutex mutex_;
};

bool same_bytes(const fs::path& path, const std::string& expected) {
  std::ifstream in(path, std::ios::binary);
  const std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return got == expected;
}

std::size_t files_under(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) ++count;
  }
  return count;
}

// Throws when the run did not leave every image whole in its own file, and
// nothing else.
void check_run(const pixhoard::JobSummary& summary, const StoredFiles& stored,
               const pixhoard::fake_v2::Account& account, const fs::path& folder) {
  if (summary.end != pixhoard::JobSummary::End::Finished || summary.stored != kImages) {
    throw std::runtime_error("stored " + std::to_string(summary.stored) + " of " +
                             std::to_string(kImages) + " images" +
                             (summary.failure.empty() ? "" : ": " + summary.failure));
  }
  for (const pixhoard::fake_v2::Album& album : account.albums) {
    for (const pixhoard::fake_v2::Image& image : album.images) {
      const auto it = stored.paths.find(image.key);
      if (it == stored.paths.end()) throw std::runtime_error("no file for " + image.key);
      if (!same_bytes(it->second, image.data)) {
        throw std::runtime_error("a wrong or partial file: " + it->second);
      }
    }
  }
  if (files_under(folder) != kImages) {
    throw std::runtime_error("other files than the images in " + folder.string());
  }
}

double timed_run(pixhoard::v2::V2Account& account, pixhoard::HttpClient& client,
                 const std::vector<pixhoard::AlbumRef>& albums, int transfers,
                 const pixhoard::fake_v2::Account& expected, const fs::path& folder) {
  fs::create_directories(folder);
  StoredFiles stored;
  const std::unique_ptr<pixhoard::ImageSource> source = account.image_source({}, transfers);
  pixhoard::DownloadRunner runner(client, *source, stored);
  pixhoard::DownloadJob job;
  job.albums = albums;
  job.output_folder = folder.string();
  job.transfers = transfers;
  const Clock::time_point start = Clock::now();
  const pixhoard::JobSummary summary = runner.run(job);
  const double seconds = seconds_since(start);
  check_run(summary, stored, expected, folder);
  return seconds;
}

// From the job's first request to its first file's: how long the image list
// kept every transfer waiting.
double list_milliseconds(const pixhoard::fake_v2::FakeServiceV2& fake) {
  const std::vector<pixhoard::fake_v2::Request> requests = fake.requests();
  if (requests.empty()) return 0;
  for (const pixhoard::fake_v2::Request& request : requests) {
    if (request.path.rfind("/files/", 0) == 0) {
      return std::chrono::duration<double, std::milli>(request.at - requests.front().at).count();
    }
  }
  return 0;
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "pixhoard-v2-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  // Nothing of this run reaches the user's own settings.
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int status = 0;
  try {
    pixhoard::fake_v2::FakeServiceV2 fake(kKey, kSecret);
    const pixhoard::fake_v2::Account account = bench_account();
    fake.set_account(account);
    fake.set_page_size(kPageSize);
    fake.set_reply_delay(kReplyDelay);

    pixhoard::v2::FileTokenStore store((root / "access-token").string());
    const pixhoard::fake_v2::FakeServiceV2::Token token = fake.grant_access();
    store.save(kKey, {token.token, token.secret});

    pixhoard::ServiceConfig config;
    config.api = pixhoard::ApiVersion::V2;
    config.api_host = "127.0.0.1";
    config.api_key = kKey;
    config.api_secret = kSecret;
    config.https_port = fake.port();
    config.ca_file = fake.ca_file();
    pixhoard::HttpClient client({config.ca_file, {}});
    pixhoard::v2::V2Account v2_account(config, client, store);

    std::vector<pixhoard::AlbumRef> albums;
    for (const pixhoard::AlbumInfo& album : v2_account.albums()) {
      albums.push_back({album.id, pixhoard::album_entry(album)});
    }
    if (albums.size() != kAlbums) throw std::runtime_error("the album list is incomplete");

    std::printf("%d images of %zu KiB in %d album(s), every reply delayed %lld ms, %d per page\n",
                kImages, kImageSize / 1024, kAlbums, static_cast<long long>(kReplyDelay.count()),
                kPageSize);
    std::fflush(stdout);
    fake.clear_requests();
    const double one = timed_run(v2_account, client, albums, 1, account, root / "one");
    const double one_list = list_milliseconds(fake);
    std::printf("1 transfer:  %.2f s (%.1f images/s), every file whole\n", one, kImages / one);
    std::fflush(stdout);
    fs::remove_all(root / "one");
    fake.clear_requests();
    const double many =
        timed_run(v2_account, client, albums, kManyTransfers, account, root / "many");
    const double many_list = list_milliseconds(fake);
    std::printf("%d transfers: %.2f s (%.1f images/s), every file whole\n", kManyTransfers, many,
                kImages / many);
    std::printf("image list before the first file: %.0f ms with 1 transfer, %.0f ms with %d\n",
                one_list, many_list, kManyTransfers);
    fs::remove_all(root / "many");
    std::printf("speed-up, %d transfers against 1: %.2fx (goal >= %.0fx)\n", kManyTransfers,
                one / many, kGoal);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    status = 1;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  curl_global_cleanup();
  return status;
}
