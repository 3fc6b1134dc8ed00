// Speed of pixhoard-cli against the local fake service, as ratios against
// baselines measured in the same run.
//
// One album of 1000 images of 4 KiB. With every reply of the fake delayed by
// 20 ms, like a distant server:
//   - `fetch --transfers 8` against `fetch --transfers 1` (goal: at least 5x faster);
//   - `fetch --transfers 8` against curl's own parallel mode (`curl --parallel
//     --parallel-max 8`) making the same requests from URL lists: login, the
//     album and image lists, every image's URL request, every file written to
//     a file, logout (goal: at most 1.25x its time).
// With no delay: `fetch --transfers 1` against a plain libcurl loop making the
// same requests one after another and storing each file as durably as the
// program does (part file, fsync, rename, folder sync), in a process of its
// own as the program is (this program run again in its second mode) (goal: at
// most 1.15x); best of five rounds each, alternating. curl's parallel mode
// does not sync its files; the delayed runs are bound by the replies' wait.
// Every run of the program must end with status 0 and store every file whole.
// Figures are printed, never asserted. Takes about a minute and a half.

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "curl_loop.h"
#include "fake_service/fake_service.h"
#include "image_bytes.h"
#include "service/rest/replies.h"
#include "service/rest/requests.h"
#include "service/service_config.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::seconds_since;

const std::string kKey = "BENCHKEY0123456789abcdefghijklmn";
const std::string kEmail = "bench@example.org";
const std::string kPassword = "pw";
const std::string kEntry = "(Bench) Thousand -1";
constexpr int kImages = 1000;
constexpr std::size_t kImageSize = 4 * 1024;
constexpr auto kDelay = std::chrono::milliseconds(20);

// Runs a program to its end with its output in `log`; returns its exit status.
int run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                const fs::path& log) {
  std::vector<std::string> env_entries;
  for (const char* name : {"PATH", "HOME"}) {
    if (const char* value = std::getenv(name)) env_entries.push_back(std::string(name) + "=" + value);
  }
  for (const auto& [name, value] : env) env_entries.push_back(name + "=" + value);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env_entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out >= 0) {
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
    }
    if (in >= 0) ::dup2(in, STDIN_FILENO);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Bench {
 public:
  Bench(const fs::path& root, const pixhoard::fake::Album& album)
      : root_(root), album_(album), log_(root / "bench.log") {
    service_.add_account({kEmail, kPassword, kKey, {album}});
    config_.api_host = service_.host();
    config_.api_key = kKey;
    config_.https_port = service_.https_port();
    config_.http_port = service_.http_port();
    config_.ca_file = service_.ca_file();
  }

  void set_delay(std::chrono::milliseconds delay) { service_.set_reply_delay(delay); }

  double cli(int transfers) {
    const fs::path out = fresh_folder("cli");
    const Clock::time_point start = Clock::now();
    const int status = run_program(
        {PIXHOARD_CLI_EXECUTABLE, "fetch", "-u", kEmail, "-o", out.string(), "--all", "--transfers",
         std::to_string(transfers)},
        program_env(), log_);
    const double time = seconds_since(start);
    if (status != 0) throw std::runtime_error("pixhoard-cli ended with status " + std::to_string(status) + "; see " + log_.string());
    check_files(out / kEntry);
    return time;
  }

  // curl's parallel mode over URL lists: each step's URLs come from the
  // replies of the step before.
  double curl_parallel(int parallel) {
    const fs::path out = fresh_folder("curl");
    const fs::path replies = out / "replies";
    const fs::path files = out / "files";
    fs::create_directories(replies);
    fs::create_directories(files);
    const std::string prefix = config_.secure_prefix();
    const Clock::time_point start = Clock::now();

    curl_list({{compose(pixhoard::login_params(kEmail, kPassword, kKey)), replies / "login.xml"}}, 1);
    const std::string session = pixhoard::read_session_id(read_file(replies / "login.xml"));
    curl_list({{compose(pixhoard::albums_params(kKey, session)), replies / "albums.xml"},
               {compose(pixhoard::images_params("1", kKey, session)), replies / "images.xml"}},
              1);
    std::vector<std::pair<std::string, fs::path>> url_requests;
    const std::vector<std::string> ids = pixhoard::read_image_ids(read_file(replies / "images.xml"));
    for (const std::string& id : ids) {
      url_requests.push_back({compose(pixhoard::image_urls_params(id, kKey, session)), replies / (id + ".xml")});
    }
    curl_list(url_requests, parallel);
    std::vector<std::pair<std::string, fs::path>> file_requests;
    for (const std::string& id : ids) {
      const std::string url = pixhoard::read_original_url(read_file(replies / (id + ".xml")));
      file_requests.push_back({url, files / url.substr(url.rfind('/') + 1)});
    }
    curl_list(file_requests, parallel);
    curl_list({{compose(pixhoard::logout_params(session, kKey)), replies / "logout.xml"}}, 1);
    const double time = seconds_since(start);
    check_files(files);
    return time;
  }

  // The same requests one after another in a process of its own, so that it
  // starts and ends as the program does.
  double libcurl_loop() {
    const fs::path out = fresh_folder("loop") / kEntry;
    fs::create_directories(out);
    const Clock::time_point start = Clock::now();
    const int status = run_program({"/proc/self/exe", "--libcurl-loop", out.string()}, program_env(), log_);
    const double time = seconds_since(start);
    if (status != 0) throw std::runtime_error("the libcurl loop failed; see " + log_.string());
    check_files(out);
    return time;
  }

 private:
  std::map<std::string, std::string> program_env() const {
    return {{"PIXHOARD_API_HOST", config_.api_host},
            {"PIXHOARD_API_KEY", kKey},
            {"PIXHOARD_HTTPS_PORT", std::to_string(config_.https_port)},
            {"PIXHOARD_HTTP_PORT", std::to_string(config_.http_port)},
            {"PIXHOARD_CA_FILE", config_.ca_file},
            {"PIXHOARD_PASSWORD", kPassword},
            {"XDG_CONFIG_HOME", (root_ / "config").string()}};
  }

  std::string compose(const pixhoard::ParamList& params) const {
    return pixhoard::compose_request_url(config_.secure_prefix(), params);
  }

  fs::path fresh_folder(const std::string& name) {
    const fs::path folder = root_ / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
  }

  // One curl process for the whole list, from a config file of url/output pairs.
  void curl_list(const std::vector<std::pair<std::string, fs::path>>& requests, int parallel) {
    const fs::path list = root_ / "curl.conf";
    {
      std::ofstream config(list);
      for (const auto& [url, path] : requests) {
        config << "url = \"" << url << "\"\noutput = \"" << path.string() << "\"\n";
      }
    }
    std::vector<std::string> argv = {"curl", "--silent", "--show-error", "--fail", "--cacert",
                                     config_.ca_file, "--config", list.string()};
    if (parallel > 1) {
      argv.insert(argv.end(), {"--parallel", "--parallel-immediate", "--parallel-max", std::to_string(parallel)});
    }
    if (run_program(argv, {}, log_) != 0) throw std::runtime_error("curl failed; see " + log_.string());
  }

  void check_files(const fs::path& folder) const {
    for (const pixhoard::fake::Image& image : album_.images) {
      if (read_file(folder / image.file_name) != image.data) {
        throw std::runtime_error("wrong or missing file " + (folder / image.file_name).string());
      }
    }
  }

  fs::path root_;
  const pixhoard::fake::Album& album_;
  fs::path log_;
  pixhoard::fake::FakeService service_;
  pixhoard::ServiceConfig config_;
};

// The baseline of the runs without delay, in this program's second mode: one
// easy handle per side, connections kept, every request in turn, the service
// settings from the same variables as the program's. Each file is stored as
// durably as the program stores it: a part file, fsync, rename, and the
// folder synced once.
int libcurl_loop(const fs::path& out) {
  const pixhoard::ServiceConfig config = pixhoard::ServiceConfig::from_environment();
  const auto compose = [&](const pixhoard::ParamList& params) {
    return pixhoard::compose_request_url(config.secure_prefix(), params);
  };
  bench::CurlLoop curl(config.ca_file);
  const std::string password = std::getenv("PIXHOARD_PASSWORD");
  const std::string session =
      pixhoard::read_session_id(curl.text(compose(pixhoard::login_params(kEmail, password, config.api_key))));
  curl.text(compose(pixhoard::albums_params(config.api_key, session)));
  for (const std::string& id :
       pixhoard::read_image_ids(curl.text(compose(pixhoard::images_params("1", config.api_key, session))))) {
    const std::string url =
        pixhoard::read_original_url(curl.text(compose(pixhoard::image_urls_params(id, config.api_key, session))));
    curl.file(url, out / url.substr(url.rfind('/') + 1));
  }
  bench::sync_folder(out);
  curl.text(compose(pixhoard::logout_params(session, config.api_key)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--libcurl-loop") {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    try {
      return libcurl_loop(argv[2]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  std::string pattern = (fs::temp_directory_path() / "pixhoard-cli-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int status = 0;
  try {
    pixhoard::fake::Album album{"1", "Thousand", std::string("Bench"), {}};
    for (int i = 0; i < kImages; ++i) {
      album.images.push_back({std::to_string(100000 + i), std::to_string(100000 + i) + "-O.jpg",
                              bench::image_bytes(kImageSize, i)});
    }
    Bench bench(root, album);

    bench.set_delay(kDelay);
    const double eight = bench.cli(8);
    const double curl = bench.curl_parallel(8);
    const double one = bench.cli(1);
    std::printf("with %lld ms per reply: --transfers 1 %.2f s, --transfers 8 %.2f s, curl --parallel-max 8 %.2f s\n",
                static_cast<long long>(kDelay.count()), one, eight, curl);
    std::printf("--transfers 1 / --transfers 8 time ratio: %.2f (goal >= 5)\n", one / eight);
    std::printf("--transfers 8 / curl --parallel time ratio: %.2f (goal <= 1.25)\n", eight / curl);

    bench.set_delay(std::chrono::milliseconds(0));
    double best_cli = 1e9;
    double best_loop = 1e9;
    for (int round = 1; round <= 5; ++round) {
      const double loop = bench.libcurl_loop();
      const double cli = bench.cli(1);
      std::printf("no delay, round %d: libcurl loop (files synced) %.3f s, --transfers 1 %.3f s\n", round, loop, cli);
      best_loop = std::min(best_loop, loop);
      best_cli = std::min(best_cli, cli);
    }
    std::printf("--transfers 1 / libcurl loop time ratio: %.2f (goal <= 1.15); best %.3f s against %.3f s\n",
                best_cli / best_loop, best_cli, best_loop);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    status = 1;
  }
  std::error_code ignored;
  if (status == 0) fs::remove_all(root, ignored);
  curl_global_cleanup();
  return status;
}
