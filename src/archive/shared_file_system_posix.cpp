/*
 * Asks statfs for the file system holding a path and names it by its f_type; a failed call gives
 * nothing.
 */
#include <sys/vfs.h>

#include "archive/shared_file_system.h"

namespace pixhoard {

std::optional<std::string> shared_file_system(const std::string& path) {
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return std::nullopt;
  return shared_file_system_type(static_cast<long>(info.f_type));
}

}  // namespace pixhoard
