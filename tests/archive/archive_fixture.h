#pragma once
// The current API's fake with an account, and whole download jobs run against
// it through the archive index into a temporary output folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "archive/archive_run.h"
#include "download/album_folder.h"
#include "download/download_runner.h"
#include "fake_service_v2/fake_service_v2.h"
#include "fake_service_v2/image_kinds.h"
#include "net/http_client.h"
#include "service/album_info.h"
#include "service/v2/http_fetch.h"
#include "service/v2/v2_albums.h"
#include "service/v2/v2_api.h"
#include "service/v2/v2_image_source.h"
#include "service/v2/v2_request.h"

namespace archive_test {

namespace fs = std::filesystem;
using pixhoard::fake_v2::image;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// Every report, by image key, and the notices of moved folders and files.
class Reports : public pixhoard::DownloadObserver {
 public:
  void image_done(const pixhoard::ImageReport& report) override {
    const std::lock_guard lock(mutex_);
    by_id[report.image_id] = report;
  }
  void album_unchanged(std::size_t, const pixhoard::AlbumRef& album, std::size_t files) override {
    const std::lock_guard lock(mutex_);
    unchanged[album.id] = files;
  }
  void album_started(std::size_t, const pixhoard::AlbumRef& album, std::size_t) override {
    const std::lock_guard lock(mutex_);
    started.push_back(album.id);
  }
  void folder_problem(const std::string& text) override {
    const std::lock_guard lock(mutex_);
    problems.push_back(text);
  }
  std::map<std::string, pixhoard::ImageReport> by_id;
  std::map<std::string, std::size_t> unchanged;  // files, by album key
  std::vector<std::string> started;              // albums gone through image by image
  std::vector<std::string> problems;

 private:
  std::mutex mutex_;
};

class ArchiveFixture : public testing::Test {
 protected:
  static constexpr const char* kAppKey = "app-key";
  static constexpr const char* kAppSecret = "app-secret";

  ArchiveFixture()
      : fake_(kAppKey, kAppSecret),
        client_(pixhoard::HttpClient::Options{fake_.ca_file(), {}}),
        request_(pixhoard::v2::fetch_with(client_)) {
    client_.set_transport(pixhoard::Transport::Tls);
    token_ = fake_.grant_access();
    char pattern[] = "/tmp/pixhoard-archive-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) folder_ = pattern;
  }
  ~ArchiveFixture() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  pixhoard::v2::V2Api api() {
    return pixhoard::v2::V2Api(request_, fake_.base(),
                               pixhoard::v2::OAuth1Signer(
                                   {kAppKey, kAppSecret, token_.token, token_.secret}));
  }

  // Every album of the account, as a front end lists them.
  std::vector<pixhoard::AlbumRef> listed_albums(pixhoard::v2::V2Api& api) {
    std::vector<pixhoard::AlbumRef> refs;
    for (const pixhoard::AlbumInfo& info : pixhoard::v2::list_albums(api)) {
      refs.push_back(pixhoard::album_ref(info));
    }
    return refs;
  }

  // One job over every album through the index; the fake's requests start
  // counting after the album list.
  pixhoard::JobSummary run(Reports& reports, bool full = false, bool with_index = true) {
    pixhoard::v2::V2Api v2 = api();
    pixhoard::DownloadJob job;
    job.albums = listed_albums(v2);
    if (placed_) pixhoard::place_albums(job.albums);
    job.output_folder = folder_;
    job.transfers = 2;
    job.stop_at_first_failure = false;
    job.sidecars = sidecars_;
    fake_.clear_requests();
    pixhoard::v2::V2ImageSource source(v2);
    if (!with_index) {
      pixhoard::DownloadRunner runner(client_, source, reports);
      return runner.run(job);
    }
    pixhoard::ArchiveRunOptions options;
    options.full = full;
    options.follow_service = follow_service_;
    options.account = {"v2", user_};
    options.album_keys.emplace();
    for (const pixhoard::AlbumRef& album : job.albums) options.album_keys->push_back(album.id);
    options.notice = [this](const std::string& text) { notices_.push_back(text); };
    pixhoard::ArchiveRun archive(job, source, reports, options);
    job.sidecar_ledger = &archive.sidecar_ledger();  // as both front ends give it
    pixhoard::DownloadRunner runner(client_, archive.source(), archive.observer());
    return runner.run(job);
  }

  // Requests for album image lists and for files since the album list.
  std::size_t image_lists() const { return fake_.requests_to("/api/v2/album/"); }
  std::size_t files() const { return fake_.requests_to("/files/"); }

  pixhoard::fake_v2::FakeServiceV2 fake_;
  pixhoard::HttpClient client_;
  pixhoard::v2::V2Request request_;
  pixhoard::fake_v2::FakeServiceV2::Token token_;
  std::string folder_;
  std::vector<std::string> notices_;
  bool follow_service_ = true;
  bool sidecars_ = true;  // false: as `fetch --no-sidecars`
  // Every album's folder settled over the whole list, as both front ends do.
  bool placed_ = false;
  std::string user_ = "nick";  // whom the run says is signed in  // false: as on the old API, the index only records
};

}  // namespace archive_test
