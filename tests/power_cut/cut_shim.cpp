// A power cut for a child process, preloaded (LD_PRELOAD): every call that
// names, renames or syncs something in PIXHOARD_CUT_ROOT (or the root itself) is counted and,
// once it has succeeded, written to PIXHOARD_CUT_LOG, one line each:
//   MKDIR <path> | CREATE <path> | LINK <from> <to> | RENAME <from> <to> |
//   SYNC <path> [<a file's size>]
// (fields split by tabs). When PIXHOARD_CUT_AT is N > 0, the Nth such call is
// not made: "CUT" is logged and the process is killed, every other thread
// held at its next call meanwhile. What of the log a power cut at that moment
// would lose (names whose folder was never synced after) is for the test to
// undo (power_cut.h), and what was written to a file beyond its size at its
// last sync.

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

std::atomic<bool> g_cut{false};
std::atomic<long> g_calls{0};
int g_log = -1;
std::string* g_root = nullptr;
long g_cut_at = 0;
pthread_once_t g_once = PTHREAD_ONCE_INIT;

void init() {
  const char* log = ::getenv("PIXHOARD_CUT_LOG");
  const char* root = ::getenv("PIXHOARD_CUT_ROOT");
  const char* at = ::getenv("PIXHOARD_CUT_AT");
  if (log == nullptr || root == nullptr) return;
  g_log = static_cast<int>(
      ::syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  g_root = new std::string(root);
  g_cut_at = at != nullptr ? ::strtol(at, nullptr, 10) : 0;
}

bool active() {
  ::pthread_once(&g_once, init);
  return g_log >= 0;
}

// Held until the kill arrives: nothing happens after the cut.
void hold_if_cut() {
  while (g_cut.load()) ::pause();
}

std::string path_of_fd(int fd) {
  char link[64];
  ::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link, target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

std::string absolute(int dirfd, const char* path) {
  if (path == nullptr) return {};
  if (path[0] == '/') return path;
  std::string base;
  if (dirfd == AT_FDCWD) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return {};
    base = cwd;
  } else {
    base = path_of_fd(dirfd);
  }
  return base + "/" + path;
}

// The root itself (its sync) or anything below it.
bool below_root(const std::string& path) {
  const std::string& root = *g_root;
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// Counts a call on `a` (and `b`): true when it is to be logged once made. The
// Nth one is the cut.
bool counted(const std::string& a, const std::string& b = {}) {
  hold_if_cut();
  if (!active() || !(below_root(a) || (!b.empty() && below_root(b)))) return false;
  const long call = ++g_calls;
  if (g_cut_at > 0 && call >= g_cut_at) {
    bool first = false;
    if (g_cut.compare_exchange_strong(first, true)) {
      (void)!::write(g_log, "CUT\n", 4);
      ::kill(::getpid(), SIGKILL);
    }
    for (;;) ::pause();
  }
  return true;
}

void log_line(const char* kind, const std::string& a, const std::string& b = {}) {
  std::string line = std::string(kind) + "\t" + a;
  if (!b.empty()) line += "\t" + b;
  line += "\n";
  (void)!::write(g_log, line.data(), line.size());
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool exists_at(int dirfd, const char* path) {
  struct stat info {};
  return ::fstatat(dirfd, path, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

int open_and_log(const char* name, int dirfd, const char* path, int flags, mode_t mode) {
  using OpenAt = int (*)(int, const char*, int, ...);
  static const OpenAt real_openat = real<OpenAt>("openat");
  const bool creates = (flags & O_CREAT) != 0 && (flags & O_TMPFILE) != O_TMPFILE;
  if (!creates) {
    hold_if_cut();
    return real_openat(dirfd, path, flags, mode);
  }
  (void)name;
  const std::string full = absolute(dirfd, path);
  const bool log = counted(full);
  const bool existed = log && exists_at(dirfd, path);
  const int fd = real_openat(dirfd, path, flags, mode);
  if (log && fd >= 0 && !existed) log_line("CREATE", full);
  return fd;
}

int sync_and_log(const char* name, int fd) {
  using Sync = int (*)(int);
  const Sync real_sync = real<Sync>(name);
  const std::string path = active() ? path_of_fd(fd) : std::string();
  const bool log = counted(path);
  const int result = real_sync(fd);
  struct stat info {};
  if (log && result == 0) {
    // A file's size as synced: what lies beyond it a cut may lose.
    const bool file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    log_line("SYNC", path, file ? std::to_string(info.st_size) : std::string());
  }
  return result;
}

int rename_and_log(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  const std::string a = absolute(from_dir, from);
  const std::string b = absolute(to_dir, to);
  const bool log = counted(a, b);
  const int result = static_cast<int>(::syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
  if (log && result == 0) log_line("RENAME", a, b);
  return result;
}

mode_t mode_argument(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(args, int))
             : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_and_log("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_and_log("open64", AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_and_log("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_and_log("openat64", dirfd, path, flags, mode);
}

int mkdir(const char* path, mode_t mode) {
  const std::string full = absolute(AT_FDCWD, path);
  const bool log = counted(full);
  const int result = static_cast<int>(::syscall(SYS_mkdirat, AT_FDCWD, path, mode));
  if (log && result == 0) log_line("MKDIR", full);
  return result;
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  const std::string full = absolute(dirfd, path);
  const bool log = counted(full);
  const int result = static_cast<int>(::syscall(SYS_mkdirat, dirfd, path, mode));
  if (log && result == 0) log_line("MKDIR", full);
  return result;
}

int rename(const char* from, const char* to) {
  return rename_and_log(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  return rename_and_log(from_dir, from, to_dir, to, 0);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  return rename_and_log(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
  const std::string a = absolute(AT_FDCWD, from);
  const std::string b = absolute(AT_FDCWD, to);
  const bool log = counted(a, b);
  const int result = static_cast<int>(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
  if (log && result == 0) log_line("LINK", a, b);
  return result;
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  const std::string a = absolute(from_dir, from);
  const std::string b = absolute(to_dir, to);
  const bool log = counted(a, b);
  const int result = static_cast<int>(::syscall(SYS_linkat, from_dir, from, to_dir, to, flags));
  if (log && result == 0) log_line("LINK", a, b);
  return result;
}

int fsync(int fd) { return sync_and_log("fsync", fd); }
int fdatasync(int fd) { return sync_and_log("fdatasync", fd); }

}  // extern "C"
