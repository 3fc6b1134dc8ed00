#pragma once
// What a notification says at the end of a backup, alike from the window and
// the command line: what failed, and where to see it.

#include <cstdint>
#include <optional>
#include <string>

#include "notify/desktop_notice.h"

namespace pixhoard::notify {

struct RunEnd {
  std::string output_folder;
  std::int64_t stored = 0, skipped = 0, failed = 0;
  std::string first_failure;  // "Travel/IMG_0001.JPG: reason", when some failed
  std::string run_failure;    // why the run itself failed; empty when it went through
  bool sign_in_refused = false;  // the service no longer accepts the kept sign-in
  std::string check_problem;     // what an archive check after the run found
};

// Nothing for a clean run unless `tell_success`.
std::optional<DesktopNotice> run_end_notice(const RunEnd& end, bool tell_success);

}  // namespace pixhoard::notify
