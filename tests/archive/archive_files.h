/*
 * Gives each test its own empty folder under the system temp directory, removed with all its
 * contents when the TempFolder is destroyed, plus helpers that read a whole file, overwrite one,
 * and list a folder's names in sorted order.
 */
#pragma once
// A temporary folder per test, and small file helpers.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace archive_test {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pixhoard-archive-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of pattern in place, so pattern then holds the folder it made;
    // if it fails, path_ stays empty.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    // Owner permissions are added back first so that read-only entries left by a test don't block
    // remove_all; errors are ignored so the destructor never throws.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The names in `folder`, hidden ones (part files) included.
inline std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Sorted so that tests can compare listings whatever order the directory gives.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace archive_test
