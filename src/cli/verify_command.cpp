// pixhoard-cli verify [--repair]: every file the archive's index records,
// read again (a progress line on a terminal) and held to its size and MD5.
// Then every sidecar Pixhoard wrote, held to the hash of what it wrote there.
// --repair fetches the albums at fault again (verify_repair.h).

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "archive/archive_index.h"
#include "archive/archive_verify.h"
#include "archive/check_history.h"
#include "cli/archive_output.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/json_text.h"
#include "cli/verify_lines.h"
#include "cli/verify_repair.h"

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

VerifyReport verify(const std::string& folder) {
  ArchiveIndex index(folder, ArchiveIndex::Access::Read);
  ProgressLine progress;
  return verify_archive(index, [&](std::int64_t done, std::int64_t total) {
    progress.update(done, total);
  });
}

}  // namespace

int run_verify(const CliOptions& options) {
  const std::string folder = existing_output_folder(options);
  // An index that cannot be read ends the command with kArchiveUnusable
  // (main.cpp). verify only reads: it works on a read-only disk and records
  // nothing; the checks a scheduled fetch and a repair make are recorded.
  const VerifyReport report = verify(folder);
  std::size_t missing = 0;
  for (const FileCheck& check : report.problems) {
    missing += check.result == FileCheck::Result::Missing ? 1 : 0;
    print_file_check(check, options.json, check_result_name(check.result));
  }
  for (const SidecarFinding& finding : report.sidecar_findings) {
    print_sidecar_finding(finding, options.json, sidecar_state_name(finding.state));
  }
  const std::size_t damaged = report.problems.size() - missing;
  const std::size_t sidecars_missing = report.sidecar_count(SidecarState::Missing);
  const std::size_t sidecars_edited = report.sidecar_count(SidecarState::Changed);
  const std::size_t sidecars_unreadable = report.sidecar_count(SidecarState::Unreadable);
  if (options.json) {
    JsonObject summary;
    summary.add("summary", report.clean() ? "clean" : "problems");
    summary.add("files", report.files).add("bytes", report.bytes);
    summary.add("missing", missing).add("damaged", damaged);
    summary.add("sidecars", report.sidecars).add("sidecars_missing", sidecars_missing);
    summary.add("sidecars_edited", sidecars_edited).add("sidecars_unreadable", sidecars_unreadable);
    std::printf("%s\n", summary.text().c_str());
  } else {
    std::printf("Verified %zu files, %lld bytes: %zu missing, %zu damaged.", report.files,
                static_cast<long long>(report.bytes), missing, damaged);
    if (report.sidecars > 0) {
      std::printf(" Sidecars: %zu checked, %zu missing, %zu edited, %zu unreadable.", report.sidecars,
                  sidecars_missing, sidecars_edited, sidecars_unreadable);
    }
    std::printf("\n");
  }
  std::fflush(stdout);
  if (!options.repair) return report.clean() ? kAllDone : kSomeFailed;
  // Also when clean: what a killed repair left aside is put back or cleared.
  return repair_archive(options, folder, report);
}

}  // namespace pixhoard::cli
