// pixhoard-cli verify [--repair]: every file the archive's index records,
// read again (a progress line on a terminal) and held to its size and MD5.
// --repair puts each missing or damaged file's remains aside, fetches its
// album again through the normal job, and holds the new file to the record.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>

#include "archive/archive_index.h"
#include "archive/archive_verify.h"
#include "cli/account_link.h"
#include "cli/archive_output.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/json_text.h"
#include "cli/line_report.h"
#include "cli/login_steps.h"
#include "cli/service_link.h"
#include "cli/stop_signals.h"
#include "download/download_runner.h"

namespace pixhoard::cli {
namespace {

// On a terminal, one line rewritten in place as the percentage moves.
class ProgressLine {
 public:
  ProgressLine() : shown_(::isatty(STDERR_FILENO) != 0) {}
  ~ProgressLine() {
    if (shown_ && percent_ >= 0) std::fputs("\r\033[K", stderr);
  }
  void update(std::int64_t done, std::int64_t total) {
    if (!shown_ || total <= 0) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == percent_) return;
    percent_ = percent;
    std::fprintf(stderr, "\rVerifying: %d%% (%lld of %lld MB)", percent,
                 static_cast<long long>(done >> 20), static_cast<long long>(total >> 20));
    std::fflush(stderr);
  }

 private:
  bool shown_;
  int percent_ = -1;
};

void print_check(const FileCheck& check, bool json, const char* result) {
  if (json) {
    JsonObject line;
    line.add("path", check.image.local_path).add("result", result).add("reason", check.detail);
    line.add("album", check.image.album_key).add("image_id", check.image.key);
    std::printf("%s\n", line.text().c_str());
  } else {
    std::printf("%s: %s (%s)\n", result, check.image.local_path.c_str(), check.detail.c_str());
  }
  std::fflush(stdout);
}

VerifyReport verify(const std::string& folder) {
  ArchiveIndex index(folder, ArchiveIndex::Access::Read);
  ProgressLine progress;
  return verify_archive(index, [&](std::int64_t done, std::int64_t total) {
    progress.update(done, total);
  });
}

// "<output>/.pixhoard/repair-<n>": out of every album folder, on the same file system.
std::string aside_path(const std::string& folder, std::size_t n) {
  return ArchiveIndex::archive_folder(folder) + "/repair-" + std::to_string(::getpid()) + "-" +
         std::to_string(n);
}

// Fetches the albums of the files found again. Returns how many are whole now.
std::size_t repair(const CliOptions& options, const std::string& folder,
                   const std::vector<FileCheck>& problems) {
  // What is left of a damaged file stays until a whole one has taken its place.
  std::map<std::string, std::string> aside;
  for (const FileCheck& check : problems) {
    const std::string path = folder + "/" + check.image.local_path;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const std::string moved = aside_path(folder, aside.size());
    if (::rename(path.c_str(), moved.c_str()) == 0) aside[path] = moved;
  }

  std::set<std::string> album_keys;
  for (const FileCheck& check : problems) album_keys.insert(check.image.album_key);
  const ServiceConfig config = read_service_config();
  CliSignIn prompt(options, config.api == ApiVersion::Rest1_1_1);
  StopSignals stop_signals;
  {
    AccountLink link(options, config, stop_signals.stop_flag());
    DownloadJob job;
    for (const AlbumRef& album : link.sign_in(prompt)) {
      if (album_keys.count(album.id) > 0) job.albums.push_back(album);
    }
    job.output_folder = folder;
    job.stop_at_first_failure = false;
    job.transfers = options.transfers;
    if (!stop_signals.stop_requested() && !job.albums.empty()) {
      const std::unique_ptr<ImageSource> source = link.image_source(options.transfers);
      // The fetch's own lines go to standard error: standard output is verify's.
      LineReport report(stderr, job.albums, false);
      DownloadRunner runner(link.client(), *source, report);
      stop_signals.on_stop([&runner] { runner.request_stop(); });
      runner.run(job);
      stop_signals.on_stop(nullptr);
    }
  }

  std::size_t whole = 0;
  for (const FileCheck& check : problems) {
    const std::string path = folder + "/" + check.image.local_path;
    FileCheck again = check_file(path, check.image);
    const auto moved = aside.find(path);
    if (again.result == FileCheck::Result::Whole) {
      ++whole;
      if (moved != aside.end()) ::unlink(moved->second.c_str());
      print_check(again, options.json, "repaired");
      continue;
    }
    // Nothing better came: the old bytes go back where they were, never lost.
    if (moved != aside.end() && again.result == FileCheck::Result::Missing) {
      (void)::rename(moved->second.c_str(), path.c_str());
    }
    print_check(again, options.json, "not repaired");
  }
  return whole;
}

}  // namespace

int run_verify(const CliOptions& options) {
  const std::string folder = archive_output_folder(options);
  VerifyReport report;
  try {
    report = verify(folder);
  } catch (const ArchiveIndexError& e) {
    throw CliError(kUsage, e.what());
  }
  std::size_t missing = 0;
  for (const FileCheck& check : report.problems) {
    missing += check.result == FileCheck::Result::Missing ? 1 : 0;
    print_check(check, options.json, check_result_name(check.result));
  }
  const std::size_t damaged = report.problems.size() - missing;
  if (options.json) {
    JsonObject summary;
    summary.add("summary", report.clean() ? "clean" : "problems");
    summary.add("files", report.files).add("bytes", report.bytes);
    summary.add("missing", missing).add("damaged", damaged);
    std::printf("%s\n", summary.text().c_str());
  } else {
    std::printf("Verified %zu files, %lld bytes: %zu missing, %zu damaged.\n", report.files,
                static_cast<long long>(report.bytes), missing, damaged);
  }
  std::fflush(stdout);
  if (report.clean()) return kAllDone;
  if (!options.repair) return kSomeFailed;
  return repair(options, folder, report.problems) == report.problems.size() ? kAllDone : kSomeFailed;
}

}  // namespace pixhoard::cli
