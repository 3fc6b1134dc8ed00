// Speed and memory of the download job, against the local fake service.
//
// Speed: an album of 1000 images of 50 KiB. The baseline is a plain libcurl
// loop in this process, one easy handle per side with its connection reused,
// making the same 1 + 2000 requests (the image list, then per image its URL over
// HTTPS and its file over HTTP) and storing each file as durably as the job
// does: a temporary file, fsync, rename, and the folder synced once at the end.
// Then the same album through the download runner alone (one transfer, no
// window), through the runner with fsync turned off (the job's `durable`
// switch, which no front end sets) to show what durability costs, and through
// the real window (offscreen) and its worker. Each runs five times, in turn;
// the best time of each counts, and the processor time is printed beside it.
// Memory: one image of 1 GiB, through the window and the worker; the growth of
// the process's peak resident memory is printed.
// Figures are printed, never asserted.

#include <curl/curl.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QListWidget>
#include <QSettings>
#include <QStandardPaths>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/main_window.h"
#include "app/job_report_text.h"
#include "app/modal.h"
#include "big_file_server.h"
#include "curl_loop.h"
#include "app/download_thread.h"
#include "download/download_runner.h"
#include "fake_service/fake_service.h"
#include "image_bytes.h"
#include "service/rest/replies.h"
#include "service/rest/requests.h"
#include "service/rest/rest_image_source.h"
#include "service/service_config.h"
#include "window_form.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::seconds_since;

const std::string kKey = "BENCHKEY0123456789abcdefghijklmn";
const std::string kEmail = "bench@example.org";
const std::string kPassword = "pw";
constexpr int kImages = 1000;
constexpr std::size_t kImageSize = 50 * 1024;
constexpr std::uint64_t kBigSize = std::uint64_t{1} << 30;

class QuietModal : public Modal {
 public:
  void message(QWidget*, const QString& text) override { report("message", text); }
  void error(QWidget*, const QString& text) override { report("error", text); }
  bool confirm(QWidget*, const QString& text) override {
    report("confirm", text);
    return false;
  }
  std::optional<QString> choose_directory(QWidget*, const QString&) override { return std::nullopt; }
  bool open_url(const QUrl&) override { return false; }
  std::optional<QString> ask_sign_in_code(QWidget*, const QUrl&) override { return std::nullopt; }
  void job_report(QWidget*, const JobReportText& text) override { report("job report", text.title); }
  bool exec_dialog(QDialog&) override {
    report("dialog", QString());
    return false;
  }
  // A failed run is told on the desktop too; the benchmark's runs fail none.
  void desktop_notice(const pixhoard::notify::DesktopNotice& notice) override {
    report("desktop notice", QString::fromStdString(notice.summary));
  }
  int shown = 0;

 private:
  void report(const char* kind, const QString& text) {
    ++shown;
    std::cerr << "unexpected " << kind << ": " << text.toStdString() << "\n";
  }
};

long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Processor time of the whole process (client, window and fake alike), which
// other work on a shared machine disturbs far less than the wall clock.
double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
  double wall = 0;
  double cpu = 0;
};

Timing baseline_run(bench::CurlLoop& curl, const std::string& prefix, const std::string& session,
                    const fs::path& folder) {
  fs::create_directories(folder);
  const double cpu_start = cpu_seconds();
  const Clock::time_point start = Clock::now();
  const std::string list = curl.text(pixhoard::compose_request_url(prefix, pixhoard::images_params("1", kKey, session)));
  for (const std::string& id : pixhoard::read_image_ids(list)) {
    const std::string url = pixhoard::read_original_url(
        curl.text(pixhoard::compose_request_url(prefix, pixhoard::image_urls_params(id, kKey, session))));
    curl.file(url, folder / url.substr(url.rfind('/') + 1));
  }
  bench::sync_folder(folder);
  return {seconds_since(start), cpu_seconds() - cpu_start};
}

// The same album through the runner alone, on this thread, with its own
// client and the same session as the baseline.
Timing runner_run(const pixhoard::ServiceConfig& config, const std::string& session, const fs::path& folder,
                  bool durable) {
  fs::create_directories(folder);
  pixhoard::HttpClient client({config.ca_file, {}});
  client.set_transport(pixhoard::Transport::Tls);
  pixhoard::RestImageSource source(client, config.secure_prefix(), kKey, session);
  pixhoard::DownloadObserver quiet;
  pixhoard::DownloadRunner runner(client, source, quiet);
  pixhoard::DownloadJob job;
  job.albums = {{"1", "(Bench) Thousand -1"}};
  job.output_folder = folder.string();
  job.durable = durable;
  const double cpu_start = cpu_seconds();
  const Clock::time_point start = Clock::now();
  const pixhoard::JobSummary summary = runner.run(job);
  const Timing timing{seconds_since(start), cpu_seconds() - cpu_start};
  if (summary.end != pixhoard::JobSummary::End::Finished || summary.stored != static_cast<std::size_t>(kImages)) {
    throw std::runtime_error("the runner did not store every image: " + summary.failure);
  }
  return timing;
}

// Fetch for the album whose entry is `entry`, into `folder`; returns once the
// worker has ended, with the time that took.
Timing job_run(MainWindow& window, const QString& entry, const fs::path& folder) {
  fs::create_directories(folder);
  window.form().edt_directory->setText(QString::fromStdString(folder.string()));
  window.form().lst_albums->clearSelection();
  for (QListWidgetItem* line : window.form().lst_albums->findItems(entry, Qt::MatchExactly)) line->setSelected(true);
  QEventLoop loop;
  const double cpu_start = cpu_seconds();
  const Clock::time_point start = Clock::now();
  window.form().btn_fetch->click();
  if (!window.download_worker()) throw std::runtime_error("the job did not start");
  QObject::connect(window.download_worker(), &QThread::finished, &loop, &QEventLoop::quit);
  loop.exec();
  return {seconds_since(start), cpu_seconds() - cpu_start};
}

bool same_bytes(const fs::path& path, const std::string& expected) {
  std::ifstream in(path, std::ios::binary);
  const std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return got == expected;
}

bool is_big_file(const fs::path& path) {
  if (fs::file_size(path) != kBigSize) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  for (std::uint64_t offset = 0; offset < kBigSize; offset += block.size()) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    for (std::size_t i = 0; i < block.size(); i += 4093) {
      if (block[i] != bench::BigFileServer::byte_at(offset + i)) return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = (fs::temp_directory_path() / "pixhoard-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  // Settings and standard folders of this run stay in the temporary folder.
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  QStandardPaths::setTestModeEnabled(true);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString((root / "config").string()));
  QApplication app(argc, argv);
  int status = 0;
  try {
    pixhoard::fake::FakeService service;
    bench::BigFileServer big_server(kBigSize);
    pixhoard::fake::Album album{"1", "Thousand", std::string("Bench"), {}};
    for (int i = 0; i < kImages; ++i) {
      album.images.push_back({std::to_string(100000 + i), std::to_string(100000 + i) + "-O.jpg",
                              bench::image_bytes(kImageSize, i)});
    }
    pixhoard::fake::Album big_album{"2", "Big", std::string("Bench"), {{"999", "big.bin", "x"}}};
    service.add_account({kEmail, kPassword, kKey, {album, big_album}});
    service.set_original_url("999", "http://127.0.0.1:" + std::to_string(big_server.port()) + "/photos/2/big.bin");

    pixhoard::ServiceConfig config;
    config.api_host = service.host();
    config.api_key = kKey;
    config.https_port = service.https_port();
    config.http_port = service.http_port();
    config.ca_file = service.ca_file();

    // Baseline: its own session, the same requests.
    bench::CurlLoop curl(service.ca_file());
    const std::string prefix = config.secure_prefix();
    const std::string session = pixhoard::read_session_id(
        curl.text(pixhoard::compose_request_url(prefix, pixhoard::login_params(kEmail, kPassword, kKey))));

    QuietModal modal;
    MainWindow window(config, modal);
    window.form().edit_username->setText(QString::fromStdString(kEmail));
    window.form().edit_password->setText(QString::fromStdString(kPassword));
    window.form().btn_login->click();
    const QString entry = QStringLiteral("(Bench) Thousand -1");
    if (window.form().lst_albums->findItems(entry, Qt::MatchExactly).isEmpty()) throw std::runtime_error("login failed");

    const auto check_folder = [&](const fs::path& folder) {
      for (int i = 0; i < kImages; ++i) {
        const pixhoard::fake::Image& image = album.images[static_cast<std::size_t>(i)];
        if (!same_bytes(folder / entry.toStdString() / image.file_name, image.data)) {
          throw std::runtime_error("a wrong file: " + image.file_name);
        }
      }
    };
    const auto best = [](Timing& kept, const Timing& got) {
      kept = {std::min(kept.wall, got.wall), std::min(kept.cpu, got.cpu)};
    };
    Timing best_baseline{1e9, 1e9};
    Timing best_job{1e9, 1e9};
    Timing best_runner{1e9, 1e9};
    Timing best_loose{1e9, 1e9};
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
      const std::string n = std::to_string(round);
      service.clear_requests();
      const int https_before = service.connections_accepted("https");
      const int http_before = service.connections_accepted("http");
      const Timing baseline = baseline_run(curl, prefix, session, root / ("baseline" + n));
      const int https_mid = service.connections_accepted("https");
      const int http_mid = service.connections_accepted("http");
      const std::size_t baseline_requests = service.requests().size();
      const Timing runner = runner_run(config, session, root / ("runner" + n), true);
      const Timing loose = runner_run(config, session, root / ("loose" + n), false);
      const std::size_t runner_requests = service.requests().size();
      const fs::path job_folder = root / ("job" + n);
      const int https_job = service.connections_accepted("https");
      const int http_job = service.connections_accepted("http");
      const Timing job = job_run(window, entry, job_folder);
      std::printf(
          "round %d: baseline %.3f s, cpu %.3f s (%zu requests; new connections: %d https, %d http); "
          "runner %.3f s, cpu %.3f s; runner without fsync %.3f s; "
          "window job %.3f s, cpu %.3f s (%zu requests; new connections: %d https, %d http)\n",
          round + 1, baseline.wall, baseline.cpu, baseline_requests, https_mid - https_before,
          http_mid - http_before, runner.wall, runner.cpu, loose.wall, job.wall, job.cpu,
          service.requests().size() - runner_requests, service.connections_accepted("https") - https_job,
          service.connections_accepted("http") - http_job);
      check_folder(job_folder);
      check_folder(root / ("runner" + n));
      best(best_baseline, baseline);
      best(best_job, job);
      best(best_runner, runner);
      best(best_loose, loose);
      for (const char* kind : {"baseline", "runner", "loose", "job"}) fs::remove_all(root / (kind + n));
    }
    std::printf("runner/baseline time ratio: %.2f (goal <= 1.1); best runner %.3f s\n",
                best_runner.wall / best_baseline.wall, best_runner.wall);
    std::printf("window job/baseline time ratio: %.2f (goal <= 1.25); best baseline %.3f s, best job %.3f s\n",
                best_job.wall / best_baseline.wall, best_baseline.wall, best_job.wall);
    std::printf("processor time ratios: runner/baseline %.2f, window job/baseline %.2f (best baseline %.3f s)\n",
                best_runner.cpu / best_baseline.cpu, best_job.cpu / best_baseline.cpu, best_baseline.cpu);
    std::printf("durability: runner with fsync %.3f s, without %.3f s: %.3f s for 1000 files (%.2f ms each), "
                "ratio %.2f\n",
                best_runner.wall, best_loose.wall, best_runner.wall - best_loose.wall,
                (best_runner.wall - best_loose.wall) * 1000.0 / kImages, best_runner.wall / best_loose.wall);

    // Memory: one image of 1 GiB through the window and the worker.
    const long before = peak_rss_kib();
    const double big_time = job_run(window, QStringLiteral("(Bench) Big -2"), root / "big").wall;
    const long after = peak_rss_kib();
    const fs::path big_file = root / "big" / "(Bench) Big -2" / "big.bin";
    const bool whole = is_big_file(big_file);
    fs::remove_all(root / "big");
    const double growth_mib = static_cast<double>(after - before) / 1024.0;
    std::printf("1 GiB image: %.2f s (%.0f MiB/s), stored whole: %s\n", big_time, 1024.0 / big_time,
                whole ? "yes" : "NO");
    std::printf("peak memory before %.1f MiB, after %.1f MiB\n", before / 1024.0, after / 1024.0);
    std::printf("peak memory growth: %.1f MiB (goal <= 30 MiB); growth/30 MiB ratio: %.2f\n", growth_mib,
                growth_mib / 30.0);
    if (modal.shown != 0 || !whole) status = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    status = 1;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  curl_global_cleanup();
  return status;
}
