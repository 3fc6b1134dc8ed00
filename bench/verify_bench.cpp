// Speed of `pixhoard-cli verify` over 1 GiB of indexed files (64 files of
// 16 MiB) against `md5sum` over the same files, as a ratio measured in the
// same run (goal: verify at least 0.8x md5sum's speed). Both read from the
// page cache after a first pass of each; best of three rounds, alternating.
// Figures are printed, never asserted.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/archive_index.h"
#include "curl_loop.h"
#include "image_bytes.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::seconds_since;

// 64 files of 16 MiB each (16u << 20 = 16,777,216 bytes) make the 1 GiB the printout reports.
constexpr int kFiles = 64;
constexpr std::size_t kFileSize = 16u << 20;

// Runs a program with its output thrown away; returns its exit status.
int run_quietly(const std::vector<std::string>& argv) {
  // The child sends its output to /dev/null, then replaces itself with the program; it reaches
  // _exit(127) only if execvp returns, which happens only when the program could not be started.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    // execvp takes char* const[], so the strings are passed as they are; argv outlives the exec in
    // the child.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which timed treats as a failure like any non-zero exit.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Any non-zero status ends the whole benchmark, so a failing run never gives a time.
double timed(const std::vector<std::string>& argv) {
  const auto start = Clock::now();
  const int status = run_quietly(argv);
  const double seconds = seconds_since(start);
  if (status != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return seconds;
}

}  // namespace

int main() {
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/pixhoard-verify-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  std::vector<std::string> md5sum = {"md5sum"};
  {
    pixhoard::ArchiveIndex index(root.string(), pixhoard::ArchiveIndex::Access::Write);
    pixhoard::IndexedAlbum album;
    album.key = "B";
    album.name = "Bench";
    album.local_path = "Bench";
    index.put_album(album);
    fs::create_directories(root / "Bench");
    const std::string base = bench::image_bytes(kFileSize, 0);
    for (int i = 0; i < kFiles; ++i) {
      std::string data = base;
      // Each file gets a different start: for i = 5, "1000000000000000005" (19 characters)
      // replaces the first 16 bytes, so every file is 3 bytes longer than kFileSize.
      data.replace(0, 16, std::to_string(1'000'000'000'000'000 + i));
      const std::string name = "IMG_" + std::to_string(i) + ".JPG";
      std::ofstream(root / "Bench" / name, std::ios::binary) << data;
      pixhoard::IndexedImage image;
      image.album_key = "B";
      image.key = "K" + std::to_string(i);
      image.service_name = name;
      image.local_path = "Bench/" + name;
      image.size = static_cast<std::int64_t>(data.size());
      // The index records the size and hex MD5 of the very bytes written, so verify should find
      // every file matching.
      image.md5 = QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5)
                      .toHex()
                      .toStdString();
      index.put_image(image);
      md5sum.push_back((root / "Bench" / name).string());
    }
  }
  const std::vector<std::string> verify = {PIXHOARD_CLI_EXECUTABLE, "verify", "-o", root.string()};

  // These untimed first passes load every file into the page cache for both programs.
  timed(md5sum);
  timed(verify);
  double best_md5sum = 1e9, best_verify = 1e9;
  // Alternating the two in each round exposes both to the same machine state; only the fastest of
  // three counts.
  for (int round = 0; round < 3; ++round) {
    best_md5sum = std::min(best_md5sum, timed(md5sum));
    best_verify = std::min(best_verify, timed(verify));
  }
  const double gib = static_cast<double>(kFiles) * kFileSize / (1u << 30);
  std::printf("verify over %.2f GiB in %d files (best of 3):\n", gib, kFiles);
  std::printf("  md5sum                %7.3f s  %7.1f MiB/s\n", best_md5sum, gib * 1024 / best_md5sum);
  std::printf("  pixhoard-cli verify   %7.3f s  %7.1f MiB/s\n", best_verify, gib * 1024 / best_verify);
  // A ratio above 1 means verify is faster: md5sum 2.0 s against verify 2.5 s gives 0.80x.
  std::printf("  speed against md5sum: %.2fx (goal: at least 0.8x)\n", best_md5sum / best_verify);
  fs::remove_all(root);
  return 0;
}
