/*
 * Prints one line for each file or sidecar that verify or its repair reports, as text or as one
 * JSON object per line. The JSON form also carries the album and image keys. `result` is the
 * caller's word, such as a check result's name or "repaired".
 */
#include "cli/verify_lines.h"

#include <cstdio>

#include "cli/json_text.h"

namespace pixhoard::cli {

void print_file_check(const FileCheck& check, bool json, const char* result) {
  if (json) {
    JsonObject line;
    line.add("path", check.image.local_path).add("result", result).add("reason", check.detail);
    line.add("album", check.image.album_key).add("image_id", check.image.key);
    std::printf("%s\n", line.text().c_str());
  } else {
    std::printf("%s: %s (%s)\n", result, check.image.local_path.c_str(), check.detail.c_str());
  }
  // Flushed at each line, so whoever reads standard output gets every finding as it is printed,
  // not when the buffer fills.
  std::fflush(stdout);
}

void print_sidecar_finding(const SidecarFinding& finding, bool json, const char* result) {
  if (json) {
    JsonObject line;
    line.add("sidecar", finding.sidecar.local_path).add("result", result).add("reason", finding.detail);
    line.add("album", finding.sidecar.album_key).add("image_id", finding.sidecar.image_key);
    std::printf("%s\n", line.text().c_str());
  } else {
    std::printf("sidecar %s: %s (%s)\n", result, finding.sidecar.local_path.c_str(),
                finding.detail.c_str());
  }
  std::fflush(stdout);
}

}  // namespace pixhoard::cli
