/*
 * Reads the cut shim's call log and rolls a folder back to what a power cut would leave.
 * read_disk_log splits tab-separated lines into calls and stops at a CUT line.
 * lose_what_was_not_durable first marks each SYNC as lasting, along with every earlier call whose
 * folder is the synced path. It then trims each file grown past its last synced size. Finally it
 * undoes the remaining calls from newest to oldest and returns one line per loss.
 */
#include "power_cut.h"

#include <fstream>
#include <map>
#include <sstream>

namespace pixhoard::cli_test {
namespace {

namespace fs = std::filesystem;

std::string parent_of(const std::string& path) { return fs::path(path).parent_path().string(); }

// The folder whose sync makes the call last.
std::string folder_of(const DiskCall& call) {
  // A rename or a link lasts through a sync of the folder that holds its new name.
  return parent_of(call.kind == "RENAME" || call.kind == "LINK" ? call.to : call.path);
}

// Each file made or synced in the run, by its last name: its size at its last sync.
std::map<std::string, std::uintmax_t> synced_sizes(const std::vector<DiskCall>& calls) {
  std::map<std::string, std::uintmax_t> sizes;
  for (const DiskCall& call : calls) {
    if (call.kind == "CREATE") {
      sizes[call.path] = 0;
    } else if (call.kind == "SYNC" && !call.to.empty()) {
      // A file's SYNC carries its size in `to`; a folder's SYNC has none and is skipped here.
      sizes[call.path] = std::stoull(call.to);
    } else if (call.kind == "LINK" && sizes.count(call.path) != 0) {
      sizes[call.to] = sizes[call.path];
    } else if (call.kind == "RENAME") {
      // The file itself, or every file below a folder renamed.
      std::map<std::string, std::uintmax_t> moved;
      for (auto it = sizes.begin(); it != sizes.end();) {
        const std::string& path = it->first;
        // Matching on the prefix plus a slash means that renaming /o/a moves /o/a/x but leaves
        // /o/ab alone.
        if (path == call.path || path.rfind(call.path + "/", 0) == 0) {
          moved[call.to + path.substr(call.path.size())] = it->second;
          it = sizes.erase(it);
        } else {
          ++it;
        }
      }
      // Moved entries are merged after the loop, so no insert happens while the loop erases.
      sizes.merge(moved);
    }
  }
  return sizes;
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
      // Example: CREATE /o/f followed by SYNC /o makes the create last, while SYNC /o/f alone
      // leaves it undone.
      if (!durable[j] && folder_of(calls[j]) == calls[i].path) durable[j] = true;
    }
  }
  std::vector<std::string> lost;
  std::error_code ignored;
  for (const auto& [path, size] : synced_sizes(calls)) {
    std::error_code missing;
    const std::uintmax_t now = fs::file_size(path, missing);
    // Files that are gone, or have not grown since their sync, are left as they are.
    if (missing || now <= size) continue;
    fs::resize_file(path, size, ignored);
    lost.push_back("bytes " + std::to_string(size) + "-" + std::to_string(now) + " of " + path);
  }
  // Undoes newest first, so a later rename is reversed before the earlier call that made its name
  // is undone.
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
