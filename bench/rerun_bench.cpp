// A rerun of an unchanged account against its first run, on the current API
// through the real pixhoard-cli: 200 albums of 50 small images in a few
// folders on the local fake, every reply held back 20 ms, 100 items a page.
// Prints the rerun's requests against what an incremental rerun needs (the
// album list's and the node tree's pages, + 2) and the rerun's time against
// the first run's. Figures are printed, never asserted; the program fails
// only when a run does not end with status 0.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child_run.h"
#include "curl_loop.h"
#include "fake_service_v2/fake_service_v2.h"
#include "image_bytes.h"
#include "service/v2/token_store.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::seconds_since;

// Builds a fake account, stores an access token where the CLI will look for it, runs the same
// fetch twice into one output folder, and compares the second run with the first. The fake records
// every request it serves. main copies the first run's record and clears it before the rerun, so
// the rerun's counts stand alone. Both runs use the same environment and output folder, because
// the rerun can only be incremental against what the first run left there.
const std::string kKey = "bench-rerun-key";
const std::string kSecret = "bench-rerun-secret";
constexpr int kAlbums = 200;
constexpr int kImagesPerAlbum = 50;
constexpr std::size_t kImageSize = 2 * 1024;
constexpr std::chrono::milliseconds kReplyDelay{20};
constexpr int kPageSize = 100;

pixhoard::fake_v2::Account bench_account() {
  // Albums are spread over ten year folders by a % 10; for example, album 23 goes under
  // /Years/2003/Album-23.
  pixhoard::fake_v2::Account account{"bench", {}, {{"/Years", "Years & Trips"}}};
  for (int a = 0; a < kAlbums; ++a) {
    const std::string slug = "Album-" + std::to_string(a);
    pixhoard::fake_v2::Album album{"Al" + std::to_string(1000 + a), "Album " + std::to_string(a),
                                   "/Years/" + std::to_string(2000 + a % 10) + "/" + slug, {}};
    for (int i = 0; i < kImagesPerAlbum; ++i) {
      pixhoard::fake_v2::Image image;
      // Image keys are unique across the whole account: album 3, image 7 gives Im100157 (100000 +
      // 3*50 + 7). File names repeat in every album (IMG_1000 to IMG_1049), so they are unique
      // only within one album.
      image.key = "Im" + std::to_string(100000 + a * kImagesPerAlbum + i);
      image.serial = 1;
      image.file_name = "IMG_" + std::to_string(1000 + i) + ".jpg";
      image.data = bench::image_bytes(kImageSize, a * kImagesPerAlbum + i);
      album.images.push_back(std::move(image));
    }
    account.albums.push_back(std::move(album));
  }
  return account;
}

int run_cli(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  return bench::run_child(argv, env).status;
}

std::size_t count_paths(const std::vector<pixhoard::fake_v2::Request>& requests,
                        const std::string& prefix) {
  std::size_t count = 0;
  // rfind with position 0 only looks for a match that starts at the first character, so this works
  // as a prefix test.
  for (const auto& request : requests) count += request.path.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/pixhoard-rerun-bench-XXXXXX";
  // mkdtemp replaces the XXXXXX in pattern in place, so afterwards pattern holds the name of the
  // folder it created.
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  int status = 0;
  {
    pixhoard::fake_v2::FakeServiceV2 fake(kKey, kSecret);
    fake.set_account(bench_account());
    fake.set_page_size(kPageSize);
    fake.set_reply_delay(kReplyDelay);
    const auto token = fake.grant_access();
    const fs::path config = root / "config" / "Pixhoard";
    fs::create_directories(config);
    // The token is saved under the XDG_CONFIG_HOME given to the child, in Pixhoard/access-token,
    // so the CLI starts already authorised and needs no login step.
    pixhoard::v2::FileTokenStore((config / "access-token").string()).save(kKey, {token.token, token.secret});
    fs::create_directories(root / "out");
    const std::string base = fake.base();
    // The port is whatever follows the last colon of the fake's base; a base ending in :8443 gives
    // 8443.
    const std::map<std::string, std::string> env = {
        {"HOME", root.string()},
        {"XDG_CONFIG_HOME", (root / "config").string()},
        {"PIXHOARD_API", "2"},
        {"PIXHOARD_API_HOST", "127.0.0.1"},
        {"PIXHOARD_HTTPS_PORT", base.substr(base.rfind(':') + 1)},
        {"PIXHOARD_CA_FILE", fake.ca_file()},
        {"PIXHOARD_API_KEY", kKey},
        {"PIXHOARD_API_SECRET", kSecret},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
    };
    const std::vector<std::string> fetch = {PIXHOARD_CLI_EXECUTABLE, "fetch", "-o", (root / "out").string(),
                                            "--all", "--transfers", "8"};
    std::printf("%d albums of %d images of %zu KiB, every reply delayed %lld ms, %d per page\n", kAlbums,
                kImagesPerAlbum, kImageSize / 1024, static_cast<long long>(kReplyDelay.count()), kPageSize);
    std::fflush(stdout);

    Clock::time_point start = Clock::now();
    const int first_status = run_cli(fetch, env);
    const double first = seconds_since(start);
    const std::vector<pixhoard::fake_v2::Request> first_requests = fake.requests();
    // Clearing here is what makes the later requests() hold only the rerun's requests.
    fake.clear_requests();
    start = Clock::now();
    const int rerun_status = run_cli(fetch, env);
    const double rerun = seconds_since(start);
    const std::vector<pixhoard::fake_v2::Request> requests = fake.requests();
    // A failed run marks the program as failed, but the figures are still printed after it.
    if (first_status != 0 || rerun_status != 0) {
      std::fprintf(stderr, "a run ended with status %d / %d\n", first_status, rerun_status);
      status = 1;
    }
    const std::size_t album_pages = count_paths(requests, "/api/v2/user/bench!albums");
    const std::size_t node_pages = count_paths(requests, "/api/v2/node/");
    // The limit is built from the pages the rerun actually asked for, plus two; with 2 album-list
    // pages and 3 node-tree pages it is 7.
    const std::size_t allowed = album_pages + node_pages + 2;
    std::printf("first run: %.2f s, %zu requests (%zu files)\n", first, first_requests.size(),
                count_paths(first_requests, "/files/"));
    std::printf("rerun:     %.2f s, %zu requests (%zu album-list pages, %zu node-tree pages, "
                "%zu image-list pages, %zu files)\n",
                rerun, requests.size(), album_pages, node_pages,
                count_paths(requests, "/api/v2/album/"), count_paths(requests, "/files/"));
    std::printf("rerun requests against the incremental goal: %zu of at most %zu (%s)\n", requests.size(),
                allowed, requests.size() <= allowed ? "met" : "not met");
    // A value below 1 means the rerun took less time than the first run.
    std::printf("rerun time against the first run: %.3fx\n", rerun / first);
  }
  fs::remove_all(root);
  return status;
}
