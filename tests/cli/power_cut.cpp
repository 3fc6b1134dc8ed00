#include "power_cut.h"

#include <fstream>
#include <sstream>

namespace pixhoard::cli_test {
namespace {

namespace fs = std::filesystem;

std::string parent_of(const std::string& path) { return fs::path(path).parent_path().string(); }

// The folder whose sync makes the call last.
std::string folder_of(const DiskCall& call) {
  return parent_of(call.kind == "RENAME" || call.kind == "LINK" ? call.to : call.path);
}

}  // namespace

DiskLog read_disk_log(const fs::path& file) {
  DiskLog log;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "CUT") {
      log.cut = true;
      break;
    }
    std::istringstream fields(line);
    DiskCall call;
    std::getline(fields, call.kind, '\t');
    std::getline(fields, call.path, '\t');
    std::getline(fields, call.to, '\t');
    log.calls.push_back(call);
  }
  return log;
}

std::vector<std::string> lose_what_was_not_durable(const DiskLog& log) {
  const std::vector<DiskCall>& calls = log.calls;
  std::vector<bool> durable(calls.size(), false);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind != "SYNC") continue;
    durable[i] = true;
    for (std::size_t j = 0; j < i; ++j) {
      if (!durable[j] && folder_of(calls[j]) == calls[i].path) durable[j] = true;
    }
  }
  std::vector<std::string> lost;
  std::error_code ignored;
  for (std::size_t i = calls.size(); i-- > 0;) {
    if (durable[i]) continue;
    const DiskCall& call = calls[i];
    lost.push_back(call.kind + " " + call.path + (call.to.empty() ? "" : " " + call.to));
    if (call.kind == "MKDIR") {
      fs::remove_all(call.path, ignored);
    } else if (call.kind == "CREATE") {
      fs::remove(call.path, ignored);
    } else if (call.kind == "LINK") {
      fs::remove(call.to, ignored);
    } else if (call.kind == "RENAME" && fs::exists(fs::symlink_status(call.to))) {
      fs::rename(call.to, call.path, ignored);
    }
  }
  return lost;
}

}  // namespace pixhoard::cli_test
