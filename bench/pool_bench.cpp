// One transfer pool across albums, on both protocols, against the local fakes.
//
// Many small albums: 200 albums of 3 images of 16 KiB, every reply held back
// 20 ms as a distant server's round trip would. The download runner fetches
// the whole account with one transfer, then with eight; then Debian's curl
// makes the same requests as the eight-transfer job (recorded by the fake,
// signed afresh where the job signed them) with --parallel --parallel-max 8,
// knowing them all beforehand: the best eight connections can do. Printed: the
// times, the ratios (goals: 8 transfers >= 6x one, <= 1.25x curl) and the
// requests each job made; beside them eight transfers with the job's fsync
// turned off, since curl syncs nothing, to show what durability costs. The
// eight-transfer jobs and curl run three rounds in turn, the best of each
// counting; the one-transfer job runs once. Then a
// 1 GiB file cut off at half through the runner, and the rerun's bytes as a
// share of the file (goal <= 55%).
// Figures are printed, never asserted; the program fails only when a run did
// not store every file whole.

#include <curl/curl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QCryptographicHash>
#include <algorithm>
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

#include "big_file_server.h"
#include "curl_loop.h"
#include "download/download_runner.h"
#include "fake_service/fake_endpoint.h"
#include "fake_service/fake_service.h"
#include "fake_service_v2/fake_service_v2.h"
#include "image_bytes.h"
#include "net/http_client.h"
#include "service/album_info.h"
#include "service/rest/replies.h"
#include "service/rest/requests.h"
#include "service/rest/rest_image_source.h"
#include "service/service_config.h"
#include "service/v2/oauth1_signer.h"
#include "service/v2/token_store.h"
#include "service/v2/v2_account.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::seconds_since;

// 200 albums of 3 images make 600 images of 16 KiB, about 9.4 MiB in all. If a single transfer
// makes its 600 file requests one after another, it waits at least 600 × 20 ms = 12 s on the
// delays alone.
constexpr int kAlbums = 200;
constexpr int kImagesPerAlbum = 3;
constexpr int kImages = kAlbums * kImagesPerAlbum;
constexpr std::size_t kImageSize = 16 * 1024;
constexpr std::chrono::milliseconds kReplyDelay{20};
// The transfers of the many-transfer jobs, and curl's --parallel-max as well, so the two use the
// same number of connections.
constexpr int kMany = 8;
// Rounds of the eight-transfer jobs and curl, in turn; the best time of each
// counts, as a shared disk's fsync swings from one run to the next.
constexpr int kRounds = 3;
// 1 << 30 is 1,073,741,824 bytes, so the cut at half falls after 536,870,912 bytes.
constexpr std::uint64_t kBigSize = std::uint64_t{1} << 30;

// Keeps the path of each image the runner reports as Stored, keyed by image id; run_job reads
// paths only after the run has returned.
class Tally : public pixhoard::DownloadObserver {
 public:
  // The lock is taken before paths is touched. Outcomes other than Stored leave no entry, so the
  // check in run_job finds that image missing.
  void image_done(const pixhoard::ImageReport& report) override {
    const std::lock_guard lock(mutex_);
    if (report.outcome == pixhoard::ImageOutcome::Stored) paths[report.image_id] = report.path;
  }
  std::map<std::string, std::string> paths;

 private:
  std::mutex mutex_;
};

// A file that cannot be opened gives an empty string, which never equals the 16 KiB expected for
// an image, so run_job throws.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The job through the runner; throws unless every image is stored whole.
double run_job(pixhoard::HttpClient& client, pixhoard::ImageSource& source,
               const std::vector<pixhoard::AlbumRef>& albums, int transfers,
               const std::map<std::string, std::string>& expected, const fs::path& folder,
               bool durable = true) {
  fs::create_directories(folder);
  Tally tally;
  pixhoard::DownloadRunner runner(client, source, tally);
  pixhoard::DownloadJob job;
  job.albums = albums;
  job.output_folder = folder.string();
  job.transfers = transfers;
  job.durable = durable;
  // The clock starts after the runner is built, so only runner.run is timed.
  const Clock::time_point start = Clock::now();
  const pixhoard::JobSummary summary = runner.run(job);
  const double seconds = seconds_since(start);
  // Both the Finished end and the exact stored count are required; with these albums
  // expected.size() is 600.
  if (summary.end != pixhoard::JobSummary::End::Finished || summary.stored != expected.size()) {
    throw std::runtime_error("stored " + std::to_string(summary.stored) + " of " +
                             std::to_string(expected.size()) + ": " + summary.failure);
  }
  // A byte-for-byte check. image_bytes differs per index, so a file stored under another image's
  // id fails here as well as a short one.
  for (const auto& [key, data] : expected) {
    const auto it = tally.paths.find(key);
    if (it == tally.paths.end() || read_all(it->second) != data) {
      throw std::runtime_error("a wrong or missing file for " + key);
    }
  }
  // The folder is removed only on success; after a throw it stays until main removes the whole
  // root.
  fs::remove_all(folder);
  return seconds;
}

struct CurlRequest {
  std::string url;
  std::vector<std::string> headers;
};

// Debian's curl making all the requests, eight at once; its time. Each request
// is an operation of its own ("next"): curl gives a header to every URL of its
// operation, and one request's signature on another's is refused.
double curl_parallel(const std::vector<CurlRequest>& requests, const std::string& ca_file,
                     const fs::path& folder) {
  // The config and the downloads share the folder; each output is named by its request's index, 0
  // upwards.
  fs::create_directories(folder);
  const fs::path config = folder / "requests.conf";
  // Escapes '"' and '\' for curl's config syntax, so a header such as an OAuth header with quoted
  // values stays one argument.
  const auto quoted = [](const std::string& text) {
    std::string escaped = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') escaped += '\\';
      escaped += c;
    }
    return escaped + '"';
  };
  {
    std::ofstream out(config);
    // "next" goes between operations, never before the first, so the 600 requests make 600
    // operations.
    for (std::size_t i = 0; i < requests.size(); ++i) {
      if (i > 0) out << "next\n";
      out << "url = " << quoted(requests[i].url) << "\n";
      out << "output = " << quoted((folder / std::to_string(i)).string()) << "\n";
      // fail makes curl exit non-zero on an HTTP error status, globoff keeps brackets and braces
      // in URLs literal, and http1.1 forces HTTP/1.1.
      out << "cacert = " << quoted(ca_file) << "\nfail\ngloboff\nhttp1.1\n";
      for (const std::string& header : requests[i].headers) {
        out << "header = " << quoted(header) << "\n";
      }
    }
  }
  const std::string max = std::to_string(kMany);
  std::vector<std::string> args{"curl",       "--silent", "--show-error", "--no-progress-meter",
                                "--parallel", "--parallel-max", max, "--config", config.string()};
  std::vector<char*> argv;
  // argv points into args, which must outlive the spawn; std::string::data gives a non-const
  // pointer here.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // This time includes curl's own start-up.
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  // posix_spawnp looks curl up in PATH, and environ passes on the HOME and XDG_CONFIG_HOME that
  // main set.
  if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot run curl");
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = seconds_since(start);
  // A signal or a non-zero exit throws, leaving the folder in place.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
  fs::remove_all(folder);
  return seconds;
}

// curl's time, or a negative one (told) when it could not make the requests.
double curl_parallel_or_not(const std::vector<CurlRequest>& requests, const std::string& ca_file,
                            const fs::path& folder) {
  // An empty list yields -1 at once, without running curl or printing anything; the rounds use
  // this once curl has failed.
  if (requests.empty()) return -1;
  try {
    return curl_parallel(requests, ca_file, folder);
  } catch (const std::exception& e) {
    std::printf("curl --parallel: %s; no comparison\n", e.what());
    return -1;
  }
}

// curl stays -1 when it was not measured, and print_ratios then leaves out the comparison.
struct Figures {
  double one = 0;
  double many = 0;
  double many_unsynced = 0;  // files not synced to disk, as curl writes them
  double curl = -1;
  std::size_t requests_one = 0;
  std::size_t requests_many = 0;
};

void print_ratios(const char* api, const Figures& f) {
  std::printf("%s: 1 transfer %.2f s, %d transfers %.2f s (%.2f s without fsync), "
              "curl --parallel-max %d %.2f s\n",
              api, f.one, kMany, f.many, f.many_unsynced, kMany, f.curl);
  std::printf("%s: requests of the job: %zu with 1 transfer, %zu with %d\n", api, f.requests_one,
              f.requests_many, kMany);
  // For example, 12.4 s for one transfer against 1.9 s for eight prints 6.53x.
  std::printf("%s: speed-up %d transfers against 1: %.2fx (goal >= 6x)\n", api, kMany,
              f.one / f.many);
  if (f.curl > 0) {
    std::printf("%s: %d transfers against curl --parallel: %.2f (goal <= 1.25); "
                "without fsync, as curl writes: %.2f\n",
                api, kMany, f.many / f.curl, f.many_unsynced / f.curl);
  }
  std::fflush(stdout);
}

void current_api(const fs::path& root) {
  const std::string key = "pool-bench-key";
  const std::string secret = "pool-bench-secret";
  pixhoard::fake_v2::FakeServiceV2 fake(key, secret);
  pixhoard::fake_v2::Account account{"bench", {}};
  std::map<std::string, std::string> expected;
  // Album ids run from PoolAl0 to PoolAl199.
  for (int a = 0; a < kAlbums; ++a) {
    pixhoard::fake_v2::Album album{"PoolAl" + std::to_string(a), "Small " + std::to_string(a),
                                   "/Pool/Small-" + std::to_string(a), {}};
    for (int i = 0; i < kImagesPerAlbum; ++i) {
      const int index = a * kImagesPerAlbum + i;
      pixhoard::fake_v2::Image image;
      // The key comes from the image's global index a × 3 + i: album 5's third image is index 17,
      // so its key is Pi100017.
      image.key = "Pi" + std::to_string(100000 + index);
      image.serial = 1;
      // File names repeat in every album (IMG_0 to IMG_2), so only the album folders keep the
      // files apart.
      image.file_name = "IMG_" + std::to_string(i) + ".jpg";
      image.data = bench::image_bytes(kImageSize, index);
      expected[image.key] = image.data;
      album.images.push_back(std::move(image));
    }
    account.albums.push_back(std::move(album));
  }
  fake.set_account(account);
  // All 200 albums fit on one page of 1000.
  fake.set_page_size(1000);
  pixhoard::v2::FileTokenStore store((root / "access-token").string());
  const auto token = fake.grant_access();
  // V2Account reads the access token from this store, which belongs to the same key.
  store.save(key, {token.token, token.secret});
  pixhoard::ServiceConfig config;
  config.api = pixhoard::ApiVersion::V2;
  config.api_host = "127.0.0.1";
  config.api_key = key;
  config.api_secret = secret;
  config.https_port = fake.port();
  config.ca_file = fake.ca_file();
  pixhoard::HttpClient client({config.ca_file, {}});
  pixhoard::v2::V2Account v2_account(config, client, store);
  std::vector<pixhoard::AlbumRef> albums;
  for (const pixhoard::AlbumInfo& album : v2_account.albums()) {
    albums.push_back({album.id, pixhoard::album_entry(album)});
  }
  // The job needs all 200 albums; a short listing throws before anything is timed.
  if (albums.size() != kAlbums) throw std::runtime_error("the album list is incomplete");
  // The delay is set only after the album listing, so only the jobs' requests pay it.
  fake.set_reply_delay(kReplyDelay);

  Figures f;
  fake.clear_requests();
  // The one-transfer job runs once, not in rounds.
  f.one = run_job(client, *v2_account.image_source(), albums, 1, expected, root / "v2-one");
  f.requests_one = fake.requests().size();
  fake.clear_requests();
  std::vector<pixhoard::fake_v2::Request> made;
  const pixhoard::v2::OAuth1Signer signer({key, secret, token.token, token.secret});
  for (int round = 0; round < kRounds; ++round) {
    fake.clear_requests();
    const double many =
        run_job(client, *v2_account.image_source({}, kMany), albums, kMany, expected,
                root / "v2-many");
    // Only round 0's requests become the list curl replays in every round. They are taken before
    // the unsynced run, which would add requests of its own.
    if (round == 0) made = fake.requests();
    // The same eight-transfer job with durable set to false.
    const double unsynced = run_job(client, *v2_account.image_source({}, kMany), albums, kMany, expected,
                                    root / "v2-unsynced", false);
    // Signed afresh each round: the fake takes a nonce once.
    std::vector<CurlRequest> requests;
    for (const auto& request : made) {
      // The URL is the recorded target on the fake's current base.
      CurlRequest replay{fake.base() + request.target, {}};
      // A request signed by the job gets a new signature for its URL; reusing the recorded header
      // would repeat a nonce.
      if (!request.authorization.empty()) {
        replay.headers.push_back(signer.authorization(replay.url));
      }
      // The Accept header is carried over when the job sent one.
      if (!request.accept.empty()) replay.headers.push_back("Accept: " + request.accept);
      requests.push_back(std::move(replay));
    }
    // After curl has failed once, later rounds pass an empty list, so curl is not run or reported
    // again.
    if (round > 0 && f.curl < 0) requests.clear();  // curl could not: no comparison
    const double curl = curl_parallel_or_not(requests, fake.ca_file(), root / "v2-curl");
    f.many = round == 0 ? many : std::min(f.many, many);
    f.many_unsynced = round == 0 ? unsynced : std::min(f.many_unsynced, unsynced);
    // Round 0 takes whatever it got; later, a failure sets -1 and a success keeps the minimum.
    // Round times of 2.1, 1.8 and 2.0 s keep 1.8.
    f.curl = round == 0 || curl < 0 ? curl : std::min(f.curl, curl);
  }
  // This count is round 0's eight-transfer requests, the same list curl replays.
  f.requests_many = made.size();
  print_ratios("current API", f);
}

void old_api(const fs::path& root) {
  const std::string key = "POOLBENCHKEY0123456789abcdefghij";
  pixhoard::fake::FakeService service;
  std::vector<pixhoard::fake::Album> fake_albums;
  std::map<std::string, std::string> expected;
  for (int a = 0; a < kAlbums; ++a) {
    pixhoard::fake::Album album{std::to_string(10 + a), "Small " + std::to_string(a),
                                std::string("Pool"), {}};
    for (int i = 0; i < kImagesPerAlbum; ++i) {
      const int index = a * kImagesPerAlbum + i;
      const std::string id = std::to_string(100000 + index);
      // The image id is 100000 + index, and its file name is that id with "-O.jpg", e.g.
      // "100017-O.jpg".
      album.images.push_back({id, id + "-O.jpg", bench::image_bytes(kImageSize, index)});
      expected[id] = album.images.back().data;
    }
    fake_albums.push_back(album);
  }
  service.add_account({"pool@example.org", "pw", key, fake_albums});
  const std::string prefix = pixhoard::fake::endpoint_config(service).secure_prefix();
  pixhoard::HttpClient client({service.ca_file(), {}});
  // The client is set to the TLS transport before the login below.
  client.set_transport(pixhoard::Transport::Tls);
  // One login gives the session that RestImageSource uses for every request of every run.
  const std::string session = pixhoard::read_session_id(
      pixhoard::send_request(client, prefix, pixhoard::login_params("pool@example.org", "pw", key)));
  std::vector<pixhoard::AlbumRef> albums;
  for (const auto& album : fake_albums) {
    albums.push_back({album.id, pixhoard::album_entry({album.id, album.title, *album.category})});
  }
  // One source object serves every job in this function.
  pixhoard::RestImageSource source(client, prefix, key, session);
  service.set_reply_delay(kReplyDelay);

  Figures f;
  service.clear_requests();
  f.one = run_job(client, source, albums, 1, expected, root / "rest-one");
  f.requests_one = service.requests().size();
  service.clear_requests();
  std::vector<CurlRequest> requests;
  for (int round = 0; round < kRounds; ++round) {
    service.clear_requests();
    const double many = run_job(client, source, albums, kMany, expected, root / "rest-many");
    if (round == 0) {
      // Each recorded request is replayed on the base of its own scheme, with no headers added.
      for (const auto& request : service.requests()) {
        const std::string base =
            request.scheme == "https" ? service.https_base() : service.http_base();
        requests.push_back({base + request.target, {}});
      }
      // The count is set once, from round 0's recording.
      f.requests_many = requests.size();
    }
    const double unsynced =
        run_job(client, source, albums, kMany, expected, root / "rest-unsynced", false);
    if (round > 0 && f.curl < 0) requests.clear();  // curl could not: no comparison
    const double curl = curl_parallel_or_not(requests, service.ca_file(), root / "rest-curl");
    f.many = round == 0 ? many : std::min(f.many, many);
    f.many_unsynced = round == 0 ? unsynced : std::min(f.many_unsynced, unsynced);
    f.curl = round == 0 || curl < 0 ? curl : std::min(f.curl, curl);
  }
  print_ratios("old API", f);
}

// Files of the big file's kind: size and MD5 as the service would give them.
class BigFileSource : public pixhoard::ImageSource {
 public:
  // Every album lists the one key BigKey, and locate returns the same RemoteFile for any key, so
  // the job has exactly one file.
  explicit BigFileSource(pixhoard::RemoteFile file) : file_(std::move(file)) {}
  std::vector<std::string> list_images(const pixhoard::AlbumRef&) override { return {"BigKey"}; }
  pixhoard::RemoteFile locate(const std::string&) override { return file_; }

 private:
  pixhoard::RemoteFile file_;
};

void big_file_cut_at_half(const fs::path& root) {
  bench::BigFileServer server(kBigSize);
  QCryptographicHash md5(QCryptographicHash::Md5);
  std::vector<char> block(1 << 20);
  // The MD5 is built from byte_at in 1 MiB blocks. 1 GiB is exactly 1024 of them, so no block is
  // partial.
  for (std::uint64_t offset = 0; offset < kBigSize; offset += block.size()) {
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = bench::BigFileServer::byte_at(offset + i);
    md5.addData(QByteArrayView(block.data(), static_cast<qsizetype>(block.size())));
  }
  BigFileSource source({"http://127.0.0.1:" + std::to_string(server.port()) + "/big.mov", "big.mov",
                        static_cast<std::int64_t>(kBigSize), md5.result().toHex().toStdString(),
                        std::nullopt, {}, false, false, {}, {}, {}, nullptr, false});
  pixhoard::HttpClient client;
  pixhoard::DownloadObserver quiet;
  pixhoard::DownloadJob job;
  job.albums = {{"Big", "Big"}};
  job.output_folder = root.string();
  // With stop_at_first_failure false, the first run ends with the file counted as failed rather
  // than stopping the job.
  job.stop_at_first_failure = false;
  // The next response is cut after 536,870,912 bytes.
  server.cut_next_after(kBigSize / 2);
  pixhoard::JobSummary first = pixhoard::DownloadRunner(client, source, quiet).run(job);
  // These are the bytes the server sent during the first run.
  const std::uint64_t first_bytes = server.take_bytes_sent();
  const Clock::time_point start = Clock::now();
  // The rerun uses the same output folder, so the part kept from the cut run is what it can build
  // on.
  pixhoard::JobSummary again = pixhoard::DownloadRunner(client, source, quiet).run(job);
  const double seconds = seconds_since(start);
  const std::uint64_t rerun_bytes = server.take_bytes_sent();
  std::error_code size_error;
  // On error, file_size with an error_code returns the all-ones value, which never equals
  // kBigSize, so whole is false.
  const bool whole =
      again.stored == 1 && fs::file_size(root / "Big" / "big.mov", size_error) == kBigSize;
  fs::remove_all(root / "Big");
  if (first.failed != 1 || !whole) {
    throw std::runtime_error("the cut file was not stored whole: first run failed " +
                             std::to_string(first.failed) + ", rerun stored " +
                             std::to_string(again.stored) +
                             (again.failures.empty() ? "" : ": " + again.failures[0].reason));
  }
  // For example, a first run that sent 50.0% and a rerun that sent 50.0% give a rerun share of
  // 0.500.
  std::printf("1 GiB file cut at half: first run sent %.1f%%, rerun sent %.1f%% in %.2f s; "
              "rerun share %.3f (goal <= 0.55), stored whole and checked\n",
              100.0 * static_cast<double>(first_bytes) / kBigSize,
              100.0 * static_cast<double>(rerun_bytes) / kBigSize, seconds,
              static_cast<double>(rerun_bytes) / kBigSize);
}

}  // namespace

int main() {
  // mkdtemp needs the trailing XXXXXX and fills it in place, hence the writable std::string.
  std::string pattern = (fs::temp_directory_path() / "pixhoard-pool-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  // The runner's own config and state, and those of curl, which inherits environ, go under the
  // temporary root.
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  // curl's global set-up runs before any HttpClient is made, and its clean-up runs only after all
  // of them are gone.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int status = 0;
  try {
    std::printf("%d albums of %d images of %zu KiB, every reply delayed %lld ms\n", kAlbums,
                kImagesPerAlbum, kImageSize / 1024, static_cast<long long>(kReplyDelay.count()));
    std::fflush(stdout);
    current_api(root);
    old_api(root);
    big_file_cut_at_half(root);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    status = 1;
  }
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing after the figures are printed.
  fs::remove_all(root, ignored);
  curl_global_cleanup();
  return status;
}
