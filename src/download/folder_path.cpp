/*
 * Walks a relative path's components below a root, making each missing folder and reporting each
 * parent that gained an entry.
 */
#include "download/folder_path.h"

#include <cerrno>

#include "download/file_ops.h"

namespace pixhoard {
namespace {

bool is_directory(const std::string& path) {
  return file_ops::target_kind_of(path) == file_ops::Kind::Folder;
}

}  // namespace

bool make_folder_path(const std::string& root, const std::string& relative,
                      const std::function<void(const std::string& folder)>& named_in) {
  std::string parent = root;
  std::size_t start = 0;
  // With `<=`, the last component is taken too. For "a/b": start 0 gives "a", start 2 gives "b",
  // and start 4 ends the loop.
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    const std::string component = relative.substr(start, slash - start);
    start = slash + 1;
    // Leading, trailing or doubled slashes give empty components, which are passed over.
    if (component.empty()) continue;
    const std::string folder = parent + "/" + component;
    if (!is_directory(folder)) {
      const int error = file_ops::make_folder(folder);
      if (error == 0) {
        if (named_in) named_in(parent);
      } else if (!(error == EEXIST && is_directory(folder))) {
        // Set for the caller, as the header promises.
        errno = error;
        return false;
      }
    }
    parent = folder;
  }
  return true;
}

}  // namespace pixhoard
