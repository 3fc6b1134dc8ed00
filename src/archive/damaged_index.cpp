#include "archive/damaged_index.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "archive/archive_index.h"

namespace pixhoard {
namespace {

bool taken(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

void move(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    throw ArchiveIndexError("Cannot move the damaged archive index \"" + from + "\" aside to \"" +
                            to + "\": " + std::strerror(errno));
  }
}

}  // namespace

std::string move_damaged_index_aside(const std::string& path, std::int64_t now) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::time_t when = static_cast<std::time_t>(now);
  std::tm utc {};
  ::gmtime_r(&when, &utc);
  char stamp[32] = {};
  std::strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &utc);
  // Two in one second (a damaged index found again at once) each keep their own name.
  std::string aside;
  for (int n = 1; n <= 100; ++n) {
    aside = folder + "/index.damaged-" + stamp + (n == 1 ? "" : "-" + std::to_string(n)) + ".db";
    if (!taken(aside) && !taken(aside + "-wal") && !taken(aside + "-shm")) break;
    if (n == 100) throw ArchiveIndexError("Cannot find a free name to move \"" + path + "\" aside.");
  }
  // The journal first: a -wal left behind would be replayed into the new index.
  for (const char* suffix : {"-wal", "-shm"}) {
    if (taken(path + suffix)) move(path + suffix, aside + suffix);
  }
  move(path, aside);
  return aside;
}

}  // namespace pixhoard
