// The command line over a far link (far_link.h: delay, bandwidth and loss
// between two network namespaces of its own), against the current API's fake:
// `pixhoard-cli fetch --all --transfers N`, then Debian's curl fetching the
// same files the fetch asked for (knowing them beforehand, signed afresh where
// the fetch signed them) with --parallel --parallel-max N over the same TLS,
// and the link's limit (the bytes at its rate, plus one round trip). Three
// shapes: big photos, small photos, and a few big ones over a lossy link.
// Printed for each: the best of the rounds' times and their ratios, the time
// from the first connection's SYN (a program's own start-up left out) until
// the first file was asked for (in round trips, with the API requests before it), the connections each opened and the packets the link dropped.
// Figures are printed, never asserted; the program fails only when a run did
// not store every file whole.
//
// Needs CAP_NET_ADMIN (run as root, or under `unshare -rn`). Never run by the
// tests. Settings (environment): PIXHOARD_FAR_RTT_MS (80), PIXHOARD_FAR_MBIT
// (200), PIXHOARD_FAR_LOSS_PERCENT (1, the lossy shape's), PIXHOARD_FAR_TRANSFERS
// (8), PIXHOARD_FAR_ROUNDS (2), and the shapes' file counts PIXHOARD_FAR_BIG
// (200 of 2 MB), PIXHOARD_FAR_SMALL (500 of 50 KB), PIXHOARD_FAR_LOSSY (8 of 2 MB);
// 0 leaves a shape out. PIXHOARD_CLI names another pixhoard-cli; PIXHOARD_FAR_TRACE
// prints the API requests before the first file, with their times.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "far_link.h"
#include "fake_service_v2/fake_service_v2.h"
#include "image_bytes.h"
#include "service/v2/oauth1_signer.h"
#include "service/v2/token_store.h"

namespace {

namespace fs = std::filesystem;
namespace fake = pixhoard::fake_v2;
using Clock = std::chrono::steady_clock;

const std::string kKey = "bench-far-key";
const std::string kSecret = "bench-far-secret";
constexpr int kImagesPerAlbum = 50;

double env_number(const char* name, double fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atof(value) : fallback;
}

std::string cli_program() {
  const char* other = std::getenv("PIXHOARD_CLI");
  return other && *other ? other : PIXHOARD_CLI_EXECUTABLE;
}

struct Shape {
  const char* name;
  int files;
  std::size_t file_size;
  double loss;
};

struct Measured {
  double seconds = 0;
  double first_file = -1;  // seconds from the first connection's SYN to the first file request
  std::size_t api_before_first = 0;
  int connections = 0;
  long dropped = 0;
  bool whole = false;
};

bool is_file_request(const fake::Request& request) { return request.path.rfind("/api/", 0) != 0; }

void note_requests(const std::vector<fake::Request>& requests, Clock::time_point start,
                   Measured& m) {
  std::optional<Clock::time_point> first;
  for (const fake::Request& request : requests) {
    if (is_file_request(request) && (!first || request.at < *first)) first = request.at;
  }
  if (!first) return;
  m.first_file = std::chrono::duration<double>(*first - start).count();
  const bool trace = std::getenv("PIXHOARD_FAR_TRACE") != nullptr;
  for (const fake::Request& request : requests) {
    if (!is_file_request(request) && request.at < *first) {
      ++m.api_before_first;
      if (trace) {
        std::printf("    %6.0f ms %s\n", std::chrono::duration<double>(request.at - start).count() * 1000,
                    request.target.substr(0, 100).c_str());
      }
    }
  }
}

std::size_t files_in(const fs::path& folder, std::size_t size) {
  std::size_t count = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && it->file_size() == size) ++count;
  }
  return count;
}

class ShapeRun {
 public:
  ShapeRun(const Shape& shape, const bench::LinkShape& link_shape, const fs::path& root,
           int transfers)
      : shape_(shape), link_(link_shape), fake_(kKey, kSecret), root_(root), transfers_(transfers) {
    fake::Account account{"far", {}};
    for (int a = 0; a * kImagesPerAlbum < shape.files; ++a) {
      fake::Album album{"FarAl" + std::to_string(a), "Album " + std::to_string(a),
                        "/Far/Year-" + std::to_string(a % 3) + "/Album-" + std::to_string(a), {}};
      for (int i = a * kImagesPerAlbum; i < std::min(shape.files, (a + 1) * kImagesPerAlbum); ++i) {
        fake::Image image;
        image.key = "Fi" + std::to_string(100000 + i);
        image.serial = 1;
        image.file_name = "IMG_" + std::to_string(i) + ".jpg";
        image.data = bench::image_bytes(shape.file_size, i);
        album.images.push_back(std::move(image));
      }
      account.albums.push_back(std::move(album));
    }
    fake_.set_account(account);
    fake_.set_page_size(1000);  // as the service's own pages, rather than the fake's small default
    token_ = fake_.grant_access();
    const fs::path config = root_ / "config" / "Pixhoard";
    fs::create_directories(config);
    pixhoard::v2::FileTokenStore((config / "access-token").string())
        .save(kKey, {token_.token, token_.secret});
    const std::string base = fake_.base();
    env_ = {
        {"HOME", root_.string()},
        {"XDG_CONFIG_HOME", (root_ / "config").string()},
        {"PIXHOARD_API", "2"},
        {"PIXHOARD_API_HOST", "127.0.0.1"},
        {"PIXHOARD_HTTPS_PORT", base.substr(base.rfind(':') + 1)},
        {"PIXHOARD_CA_FILE", fake_.ca_file()},
        {"PIXHOARD_API_KEY", kKey},
        {"PIXHOARD_API_SECRET", kSecret},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
    };
  }

  Measured pixhoard(int transfers) {
    // A folder of its own each time: the program remembers where it kept an archive.
    const fs::path out = root_ / ("out-" + std::to_string(++runs_));
    fs::create_directories(out);
    fake_.clear_requests();
    link_.clear_counts();
    const auto run = link_.run_near({cli_program(), "fetch", "-o", out.string(), "--all",
                                     "--transfers", std::to_string(transfers)},
                                    env_);
    Measured m;
    m.seconds = run.seconds;
    const std::vector<fake::Request> requests = fake_.requests();
    note_requests(requests, link_.first_connection(), m);
    m.connections = link_.connections();
    m.dropped = link_.dropped();
    m.whole = run.status == 0 && files_in(out, shape_.file_size) == static_cast<std::size_t>(shape_.files);
    if (transfers == transfers_) {
      files_.clear();
      for (const fake::Request& request : requests) {
        if (is_file_request(request)) files_.push_back(request);
      }
    }
    fs::remove_all(out);
    return m;
  }

  // curl fetching the files the last fetch with the job's transfers asked for.
  Measured curl(int parallel) {
    const fs::path out = root_ / "curl";
    fs::remove_all(out);
    fs::create_directories(out);
    const pixhoard::v2::OAuth1Signer signer({kKey, kSecret, token_.token, token_.secret});
    const fs::path config = root_ / "curl.conf";
    {
      std::ofstream conf(config);
      for (std::size_t i = 0; i < files_.size(); ++i) {
        if (i > 0) conf << "next\n";
        const std::string url = fake_.base() + files_[i].target;
        conf << "url = \"" << url << "\"\noutput = \"" << (out / std::to_string(i)).string()
             << "\"\ncacert = \"" << fake_.ca_file() << "\"\nfail\ngloboff\nhttp1.1\n";
        if (!files_[i].authorization.empty()) {
          conf << "header = \"";
          for (const char c : signer.authorization(url)) {
            if (c == '"' || c == '\\') conf << '\\';
            conf << c;
          }
          conf << "\"\n";
        }
      }
    }
    fake_.clear_requests();
    link_.clear_counts();
    const auto run = link_.run_near({"curl", "--silent", "--show-error", "--no-progress-meter", "--parallel", "--parallel-max",
                                     std::to_string(parallel), "--config", config.string()});
    Measured m;
    m.seconds = run.seconds;
    note_requests(fake_.requests(), link_.first_connection(), m);
    m.connections = link_.connections();
    m.dropped = link_.dropped();
    m.whole = run.status == 0 && files_in(out, shape_.file_size) == files_.size() && !files_.empty();
    fs::remove_all(out);
    return m;
  }

  double link_limit() const {
    const double bytes = static_cast<double>(shape_.files) * static_cast<double>(shape_.file_size);
    return bytes * 8 / (link_.shape().megabits * 1e6) +
           std::chrono::duration<double>(link_.shape().round_trip).count();
  }

 private:
  const Shape shape_;
  bench::FarLink link_;  // before the fake, which must listen on its far side
  fake::FakeServiceV2 fake_;
  fs::path root_;
  int transfers_;
  fake::FakeServiceV2::Token token_;
  std::map<std::string, std::string> env_;
  std::vector<fake::Request> files_;
  int runs_ = 0;
};

Measured best(const Measured& a, const Measured& b) { return b.seconds < a.seconds ? b : a; }

void print(const char* who, const Measured& m, double round_trip) {
  std::printf("  %-26s %7.2f s%s; first file asked for %.0f ms after the first SYN (%.1f round "
              "trips, %zu API requests before it); %d connections; %ld packets dropped\n",
              who, m.seconds, m.whole ? "" : " (NOT every file stored whole)", m.first_file * 1000,
              m.first_file / round_trip, m.api_before_first, m.connections, m.dropped);
}

bool run_shape(const Shape& shape, const fs::path& root) {
  const double rtt_ms = env_number("PIXHOARD_FAR_RTT_MS", 80);
  bench::LinkShape link;
  link.round_trip = std::chrono::microseconds(static_cast<long long>(rtt_ms * 1000));
  link.megabits = env_number("PIXHOARD_FAR_MBIT", 200);
  link.loss = shape.loss;
  const int transfers = static_cast<int>(env_number("PIXHOARD_FAR_TRANSFERS", 8));
  const int rounds = std::max(1, static_cast<int>(env_number("PIXHOARD_FAR_ROUNDS", 2)));
  std::printf("%s: %d files of %zu KB; link %.0f ms round trip, %.0f Mbit/s each way, %.1f %% loss "
              "each way; best of %d rounds\n",
              shape.name, shape.files, shape.file_size / 1000, rtt_ms, link.megabits,
              shape.loss * 100, rounds);
  std::fflush(stdout);
  static int shapes = 0;
  ShapeRun run(shape, link, root / ("shape-" + std::to_string(++shapes)), transfers);
  std::optional<Measured> ours, theirs;
  for (int round = 0; round < rounds; ++round) {
    const Measured p = run.pixhoard(transfers);
    const Measured c = run.curl(transfers);
    ours = ours ? best(*ours, p) : p;
    theirs = theirs ? best(*theirs, c) : c;
  }
  const double rtt = rtt_ms / 1000;
  const std::string n = std::to_string(transfers);
  print(("pixhoard-cli --transfers " + n).c_str(), *ours, rtt);
  print(("curl --parallel-max " + n).c_str(), *theirs, rtt);
  const double limit = run.link_limit();
  std::printf("  link's limit %.2f s; pixhoard / curl %.2f; pixhoard / limit %.2f; curl / limit %.2f\n",
              limit, ours->seconds / theirs->seconds, ours->seconds / limit, theirs->seconds / limit);
  std::fflush(stdout);
  return ours->whole && theirs->whole;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/pixhoard-far-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  const double loss = env_number("PIXHOARD_FAR_LOSS_PERCENT", 1) / 100;
  const Shape shapes[] = {
      {"big photos", static_cast<int>(env_number("PIXHOARD_FAR_BIG", 200)), 2'000'000, 0},
      {"small photos", static_cast<int>(env_number("PIXHOARD_FAR_SMALL", 500)), 50'000, 0},
      {"big photos, lossy link", static_cast<int>(env_number("PIXHOARD_FAR_LOSSY", 8)), 2'000'000, loss},
  };
  int status = 0;
  try {
    for (const Shape& shape : shapes) {
      if (shape.files > 0 && !run_shape(shape, root)) status = 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    status = 1;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
