#include "download/folder_path.h"

#include <sys/stat.h>

#include <cerrno>

namespace pixhoard {
namespace {

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool make_folder_path(const std::string& root, const std::string& relative,
                      const std::function<void(const std::string& folder)>& named_in) {
  std::string parent = root;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    const std::string component = relative.substr(start, slash - start);
    start = slash + 1;
    if (component.empty()) continue;
    const std::string folder = parent + "/" + component;
    if (!is_directory(folder)) {
      if (::mkdir(folder.c_str(), 0777) == 0) {
        if (named_in) named_in(parent);
      } else if (!(errno == EEXIST && is_directory(folder))) {
        return false;
      }
    }
    parent = folder;
  }
  return true;
}

}  // namespace pixhoard
