// A large account through the real pixhoard-cli on the current API's local
// fake, `fetch --all --transfers 8`, with seconds, peak RSS (wait4's
// ru_maxrss) and requests printed against their goals:
// - an unchanged rerun of N images in albums of 100 (arguments, default
//   100000; goal 5 s and 200 MB at 1,000,000, 0.6 s at 100,000), its archive
//   laid out through the index's own code with sparse files;
// - 15,000 albums of 2 in 1,500 folders, every reply held back 50 ms: an
//   unchanged rerun (goal 15 s);
// - two first fetches of different sizes: the peak RSS each image adds
//   (goal at most 0.2 KB);
// - `verify` over 100,000 small files against md5sum over the same (goal at
//   least 0.8x its speed).
// Sizes: PIXHOARD_SCALE_FIRST ("20000,50000": below about 20,000 images the
// growth is that of caches with a bound filling, SQLite's pages and
// libcurl's buffers, not of anything kept per image), PIXHOARD_SCALE_VERIFY (100000),
// PIXHOARD_SCALE_FOLDER_ALBUMS (15000); 0 leaves a case out. PIXHOARD_SCALE_KEEP
// names a folder where the reruns' archives are kept once laid out and taken
// up again by the next run of the benchmark (a million files take minutes to
// lay out); PIXHOARD_SCALE_RERUNS (3) is how many reruns each takes. PIXHOARD_CLI
// runs another build of the program (an earlier one, to compare). Figures are
// printed, never asserted; the program fails only when a run fails.

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_index.h"
#include "child_run.h"
#include "curl_loop.h"
#include "fake_service_v2/fake_service_v2.h"
#include "image_bytes.h"
#include "service/v2/token_store.h"

namespace {

namespace fs = std::filesystem;
namespace fake = pixhoard::fake_v2;
using bench::Clock;
using bench::seconds_since;

const std::string kKey = "bench-scale-key";
const std::string kSecret = "bench-scale-secret";
constexpr int kPerAlbum = 100;
constexpr int kAlbumsPerFolder = 10;
constexpr int kPageSize = 100;

using Run = bench::ChildRun;

std::string cli_program() {
  const char* other = std::getenv("PIXHOARD_CLI");
  return other && *other ? other : PIXHOARD_CLI_EXECUTABLE;
}

Run run_program(const std::vector<std::string>& argv,
                const std::map<std::string, std::string>& env) {
  return bench::run_child(argv, env);
}

std::size_t env_size(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

std::vector<std::size_t> env_sizes(const char* name, std::vector<std::size_t> fallback) {
  const char* value = std::getenv(name);
  if (!value || !*value) return fallback;
  std::vector<std::size_t> sizes;
  for (const char* at = value; *at;) {
    char* end = nullptr;
    sizes.push_back(std::strtoull(at, &end, 10));
    at = *end == ',' ? end + 1 : end;
    if (end == at && *at) break;
  }
  return sizes;
}

std::string md5_of(const std::string& data) {
  return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

// `albums` albums of `per_album` generated photos, `per_folder` albums a folder.
fake::Account account_of(std::size_t albums, int per_album, int per_folder) {
  fake::Account account{"bench", {}, {}};
  account.albums.reserve(albums);
  for (std::size_t a = 0; a < albums; ++a) {
    const std::string folder = "F" + std::to_string(a / static_cast<std::size_t>(per_folder));
    fake::Album album{"Al" + std::to_string(a), "Album " + std::to_string(a),
                      "/" + folder + "/Album-" + std::to_string(a)};
    album.generated_images = per_album;
    account.albums.push_back(std::move(album));
  }
  return account;
}

// The archive an earlier fetch of `account` would have left: every file at its
// place (sparse: an unchanged rerun reads no byte), recorded through the index,
// a hundred albums a transaction.
void lay_out(const fs::path& out, const fake::Account& account) {
  fs::create_directories(out);
  pixhoard::ArchiveIndex index(out.string(), pixhoard::ArchiveIndex::Access::Write);
  index.set_account({"v2", account.nick});
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  std::size_t at = 0;
  while (at < account.albums.size()) {
    pixhoard::ArchiveIndex::Transaction transaction(index);
    for (std::size_t end = std::min(at + 100, account.albums.size()); at < end; ++at) {
      const fake::Album& album = account.albums[at];
      const std::string folder = album.url_path.substr(1, album.url_path.find('/', 1) - 1);
      pixhoard::IndexedAlbum row;
      row.key = album.key;
      row.name = album.name;
      row.service_path = folder;
      row.local_path = folder + "/" + album.name;
      row.last_updated = album.last_updated;
      row.images_last_updated = album.images_last_updated;
      row.image_count = album.generated_images;
      row.listed_at = now;
      row.sidecars_written = true;
      index.put_album(row);
      fs::create_directories(out / row.local_path);
      for (int n = 0; n < album.generated_images; ++n) {
        const fake::Image image = fake::generated_image(album, n);
        pixhoard::IndexedImage file;
        file.album_key = album.key;
        file.key = image.key;
        file.service_name = image.file_name;
        file.local_path = row.local_path + "/" + image.file_name;
        file.size = static_cast<std::int64_t>(image.data.size());
        file.md5 = md5_of(image.data);
        file.first_stored = now;
        file.last_seen = now;
        index.put_image(file);
        const int fd = ::open((out / file.local_path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, file.size) != 0) {
          std::perror(file.local_path.c_str());
          std::exit(1);
        }
        ::close(fd);
      }
    }
    transaction.commit();
  }
}

class Bench {
 public:
  Bench() : root_(make_root()), fake_(kKey, kSecret) {
    fake_.set_page_size(kPageSize);
    const auto token = fake_.grant_access();
    const fs::path config = root_ / "config" / "Pixhoard";
    fs::create_directories(config);
    pixhoard::v2::FileTokenStore((config / "access-token").string())
        .save(kKey, {token.token, token.secret});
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
  ~Bench() { fs::remove_all(root_); }

  fake::FakeServiceV2& fake() { return fake_; }
  const fs::path& root() const { return root_; }

  Run fetch(const fs::path& out) {
    fake_.clear_requests();
    const Run run = run_program({cli_program(), "fetch", "-o", out.string(), "--all",
                                 "--transfers", "8"},
                                env_);
    if (run.status != 0) {
      std::printf("  the fetch ended with status %d\n", run.status);
      failed_ = true;
    }
    return run;
  }
  std::size_t requests() const { return fake_.requests().size(); }
  std::size_t requests_to(const std::string& prefix) const { return fake_.requests_to(prefix); }
  bool failed() const { return failed_; }

 private:
  static fs::path make_root() {
    char pattern[] = "/tmp/pixhoard-scale-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::exit(1);
    return pattern;
  }

  fs::path root_;
  fake::FakeServiceV2 fake_;
  std::map<std::string, std::string> env_;
  bool failed_ = false;
};

// Unchanged reruns (three unless told), each printed; the fastest stands for
// the shape (the others show how much the machine's other work moved it).
// Peak RSS is the largest of them.
Run best_of_reruns(Bench& bench, const fs::path& out) {
  Run best;
  double peak_mb = 0;
  std::printf("  reruns:");
  const std::size_t rounds = std::max<std::size_t>(1, env_size("PIXHOARD_SCALE_RERUNS", 3));
  for (std::size_t round = 0; round < rounds; ++round) {
    const Run run = bench.fetch(out);
    std::printf(" %.2f s", run.seconds);
    std::fflush(stdout);
    peak_mb = std::max(peak_mb, run.peak_mb);
    if (round == 0 || run.seconds < best.seconds) best = run;
  }
  std::printf("\n");
  best.peak_mb = peak_mb;
  return best;
}

void print_rerun(Bench& bench, const Run& run, const char* goal) {
  std::printf("  unchanged rerun: %.2f s, peak RSS %.1f MB, %zu requests (%zu image-list pages, "
              "%zu files)  goal: %s\n",
              run.seconds, run.peak_mb, bench.requests(), bench.requests_to("/api/v2/album/"),
              bench.requests_to("/files/"), goal);
  std::fflush(stdout);
}

void unchanged_rerun(Bench& bench, std::size_t images) {
  const std::size_t albums = std::max<std::size_t>(1, images / kPerAlbum);
  std::printf("unchanged rerun of %zu images in %zu albums of %d (no reply delay)\n",
              albums * kPerAlbum, albums, kPerAlbum);
  std::fflush(stdout);
  const fake::Account account = account_of(albums, kPerAlbum, kAlbumsPerFolder);
  bench.fake().set_reply_delay(std::chrono::milliseconds(0));
  bench.fake().set_account(account);
  const char* keep = std::getenv("PIXHOARD_SCALE_KEEP");
  const fs::path out =
      (keep && *keep ? fs::path(keep) : bench.root()) / ("rerun-" + std::to_string(images));
  const fs::path laid_out = out.string() + ".laid-out";
  if (fs::exists(laid_out)) {
    std::printf("  the archive laid out earlier in %s\n", out.c_str());
  } else {
    fs::remove_all(out);
    auto start = Clock::now();
    lay_out(out, account);
    // An archive at rest, as a user's is between runs: not one whose hundred
    // thousand new inodes the kernel is still writing out.
    ::sync();
    std::printf("  laid out in %.1f s\n", seconds_since(start));
    if (keep && *keep) {
      if (std::FILE* mark = std::fopen(laid_out.c_str(), "w")) std::fclose(mark);
    }
  }
  const Run run = best_of_reruns(bench, out);
  std::string goal = "not set for this size";
  if (albums * kPerAlbum == 1'000'000) {
    goal = std::string("at most 5 s and 200 MB (") +
           (run.seconds <= 5 && run.peak_mb <= 200 ? "met" : "not met") + ")";
  } else if (albums * kPerAlbum == 100'000) {
    goal = std::string("at most 0.6 s (") + (run.seconds <= 0.6 ? "met" : "not met") + ")";
  }
  print_rerun(bench, run, goal.c_str());
  if (!fs::exists(laid_out)) fs::remove_all(out);
}

void folders_rerun(Bench& bench, std::size_t albums) {
  constexpr int kPerFolderHere = 10;  // 15,000 albums in 1,500 folders
  std::printf("%zu albums of 2 in %zu folders, every reply held back 50 ms\n", albums,
              albums / kPerFolderHere);
  std::fflush(stdout);
  const fake::Account account = account_of(albums, 2, kPerFolderHere);
  bench.fake().set_account(account);
  bench.fake().set_reply_delay(std::chrono::milliseconds(50));
  const fs::path out = bench.root() / "folders";
  lay_out(out, account);
  ::sync();
  const Run run = best_of_reruns(bench, out);
  print_rerun(bench, run, (std::string("at most 15 s (") + (run.seconds <= 15 ? "met" : "not met") +
                           ")").c_str());
  bench.fake().set_reply_delay(std::chrono::milliseconds(0));
  fs::remove_all(out);
}

void first_fetch_growth(Bench& bench, const std::vector<std::size_t>& sizes) {
  if (sizes.size() < 2 || sizes[0] == sizes[1]) return;
  std::printf("first fetch, no reply delay: peak RSS against images\n");
  std::vector<Run> runs;
  for (const std::size_t images : sizes) {
    const std::size_t albums = std::max<std::size_t>(1, images / kPerAlbum);
    bench.fake().set_account(account_of(albums, kPerAlbum, kAlbumsPerFolder));
    const fs::path out = bench.root() / ("first-" + std::to_string(images));
    fs::create_directories(out);
    const Run run = bench.fetch(out);
    std::printf("  %zu images: %.2f s, peak RSS %.1f MB, %zu requests\n", albums * kPerAlbum,
                run.seconds, run.peak_mb, bench.requests());
    std::fflush(stdout);
    runs.push_back(run);
    fs::remove_all(out);
  }
  const double kb_per_image = (runs[1].peak_mb - runs[0].peak_mb) * 1024.0 /
                              (static_cast<double>(sizes[1]) - static_cast<double>(sizes[0]));
  std::printf("  peak RSS growth: %.3f KB per image  goal: at most 0.2 KB (%s)\n", kb_per_image,
              kb_per_image <= 0.2 ? "met" : "not met");
}

void verify_small_files(Bench& bench, std::size_t files) {
  std::printf("verify over %zu small files against md5sum (best of 3)\n", files);
  std::fflush(stdout);
  const fs::path out = bench.root() / "verify";
  const fs::path list = bench.root() / "verify-files";
  fs::create_directories(out);
  {
    pixhoard::ArchiveIndex index(out.string(), pixhoard::ArchiveIndex::Access::Write);
    std::FILE* names = std::fopen(list.c_str(), "w");
    std::size_t at = 0;
    while (at < files) {
      pixhoard::ArchiveIndex::Transaction transaction(index);
      const std::size_t album = at / 1000;
      pixhoard::IndexedAlbum row;
      row.key = "V" + std::to_string(album);
      row.name = "Verify " + std::to_string(album);
      row.local_path = row.name;
      index.put_album(row);
      fs::create_directories(out / row.local_path);
      for (std::size_t end = std::min(at + 1000, files); at < end; ++at) {
        // 1 to 8 KiB, as small photos and videos' stills are.
        const std::string data = bench::image_bytes(1024 * (1 + at % 8), static_cast<int>(at));
        pixhoard::IndexedImage image;
        image.album_key = row.key;
        image.key = "K" + std::to_string(at);
        image.service_name = "IMG_" + std::to_string(at) + ".jpg";
        image.local_path = row.local_path + "/" + image.service_name;
        image.size = static_cast<std::int64_t>(data.size());
        image.md5 = md5_of(data);
        index.put_image(image);
        const fs::path path = out / image.local_path;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), file);
        std::fclose(file);
        std::fprintf(names, "%s%c", path.c_str(), '\0');
      }
      transaction.commit();
    }
    std::fclose(names);
  }
  const std::vector<std::string> md5sum = {
      "sh", "-c", "xargs -0 md5sum < '" + list.string() + "'"};
  const std::vector<std::string> verify = {cli_program(), "verify", "-o", out.string()};
  // A first pass of each fills the page cache.
  run_program(md5sum, {});
  run_program(verify, {});
  double best_md5sum = 1e9, best_verify = 1e9;
  for (int round = 0; round < 3; ++round) {
    const Run sums = run_program(md5sum, {});
    const Run checked = run_program(verify, {});
    if (sums.status != 0 || checked.status != 0) {
      std::printf("  md5sum ended with %d, verify with %d\n", sums.status, checked.status);
    }
    best_md5sum = std::min(best_md5sum, sums.seconds);
    best_verify = std::min(best_verify, checked.seconds);
  }
  std::printf("  md5sum               %7.3f s\n", best_md5sum);
  std::printf("  pixhoard-cli verify  %7.3f s\n", best_verify);
  std::printf("  speed against md5sum: %.2fx  goal: at least 0.8x (%s)\n",
              best_md5sum / best_verify, best_md5sum / best_verify >= 0.8 ? "met" : "not met");
  fs::remove_all(out);
  fs::remove(list);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> reruns;
  for (int i = 1; i < argc; ++i) reruns.push_back(std::strtoull(argv[i], nullptr, 10));
  if (reruns.empty()) reruns.push_back(100'000);
  Bench bench;
  for (const std::size_t images : reruns) {
    if (images > 0) unchanged_rerun(bench, images);
  }
  if (const std::size_t albums = env_size("PIXHOARD_SCALE_FOLDER_ALBUMS", 15'000); albums > 0) {
    folders_rerun(bench, albums);
  }
  first_fetch_growth(bench, env_sizes("PIXHOARD_SCALE_FIRST", {20'000, 50'000}));
  if (const std::size_t files = env_size("PIXHOARD_SCALE_VERIFY", 100'000); files > 0) {
    verify_small_files(bench, files);
  }
  return bench.failed() ? 1 : 0;
}
