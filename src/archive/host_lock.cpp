/*
 * Keeps one run at a time on an output folder shared between computers, through a lock file whose
 * text names its holder. The constructor builds this run's text, then take_over_or_refuse either
 * creates the file exclusively or, finding one, judges it stale by its age on the share's clock or
 * by a vanished process of this computer, and replaces it. Once the lock is held, a thread
 * rewrites the file every refresh period. The destructor stops that thread through mutex_ and
 * removes the file only if its text is still this run's.
 */
#include "archive/host_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "archive/archive_index.h"

namespace pixhoard {
namespace {

// read_lock reads up to one byte past this, so parse_host_lock can reject longer text by its size
// alone.
constexpr std::size_t kMaxLockText = 4096;
constexpr const char* kFirstLine = "pixhoard-lock";

// exists without plain means something is at the path that is not a regular file that could be
// opened; take_over_or_refuse refuses to take such a thing over.
struct SeenLock {
  bool exists = false;
  bool plain = false;  // a regular file, not a link, folder or pipe
  std::string text;
  struct timespec mtime {};
};

// lstat, not stat, so a link is judged itself and not followed; mtime is kept even for entries
// that are not regular files.
SeenLock read_lock(const std::string& path) {
  SeenLock seen;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return seen;
  seen.exists = true;
  seen.mtime = info.st_mtim;
  if (!S_ISREG(info.st_mode)) return seen;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return seen;
  seen.plain = true;
  char buffer[kMaxLockText + 1];
  std::size_t got = 0;
  // read may return fewer bytes than asked, so it loops until end of file, an error, or
  // kMaxLockText + 1 bytes.
  while (got < sizeof(buffer)) {
    const ssize_t n = ::read(fd, buffer + got, sizeof(buffer) - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  seen.text.assign(buffer, got);
  return seen;
}

// Nanoseconds are compared too, so a rewrite within the same second still shows where the file
// system keeps them.
bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The share's own clock, from a file made there now: the holder's touches are
// stamped by it too, so computers whose clocks disagree still agree on a lock's age.
std::int64_t share_now(const std::string& path, const std::string& token) {
  // The probe name carries this run's token, and O_EXCL makes it new, so two runs probing at once
  // never share a file.
  const std::string probe = path + ".clock-" + token;
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    (void)!::write(fd, "\n", 1);  // a write stamps the time on every share
    struct stat info {};
    const bool stamped = ::fstat(fd, &info) == 0;
    ::close(fd);
    ::unlink(probe.c_str());
    if (stamped) return info.st_mtim.tv_sec;
  }
  // This computer's clock is used only when the probe cannot be made or stat'd.
  return static_cast<std::int64_t>(std::time(nullptr));
}

bool all_of(const std::string& text, bool (*allowed)(char)) {
  for (const char c : text) {
    if (!allowed(c)) return false;
  }
  // Empty text fails, so an empty host, pid or started value is rejected.
  return !text.empty();
}

bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}
bool digit(char c) { return c >= '0' && c <= '9'; }
bool hex_digit(char c) { return digit(c) || (c >= 'a' && c <= 'f'); }

// At most 18 digits keeps the value below the int64 limit, so from_chars cannot overflow here.
std::optional<std::int64_t> number(const std::string& text, std::size_t max_digits) {
  if (text.size() > max_digits || !all_of(text, digit)) return std::nullopt;
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string new_token() {
  std::random_device random;
  // Two draws are combined so that all 16 hex digits vary; the result is printed in the same 16
  // lower-case hex digits parse_host_lock accepts.
  const std::uint64_t value = (static_cast<std::uint64_t>(random()) << 32) ^ random();
  char text[17] = {};
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string local_time_text(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  struct tm local {};
  // An empty result makes the busy message leave out "since".
  if (localtime_r(&time, &local) == nullptr) return {};
  char text[32] = {};
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

// The first line must be "pixhoard-lock"; each further line is "key value" ending in a newline. An
// unknown key, or a host, pid, started or token value that fails its test, rejects the whole text;
// a repeated key keeps its last value. Empty text ends with an empty host and is rejected.
std::optional<HostLockHolder> parse_host_lock(const std::string& text) {
  if (text.size() > kMaxLockText) return std::nullopt;
  HostLockHolder holder;
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return std::nullopt;  // cut short
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      if (line != kFirstLine) return std::nullopt;
      first = false;
      continue;
    }
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, space);
    const std::string value = line.substr(space + 1);
    if (key == "host" && value.size() <= 253 && all_of(value, host_char)) {
      holder.host = value;
    } else if (key == "pid") {
      const auto pid = number(value, 10);
      if (!pid || *pid <= 0) return std::nullopt;
      holder.pid = *pid;
    } else if (key == "started") {
      const auto started = number(value, 18);
      if (!started) return std::nullopt;
      holder.started = *started;
    } else if (key == "token" && value.size() == 16 && all_of(value, hex_digit)) {
      holder.token = value;
    } else {
      return std::nullopt;
    }
  }
  // started is not required; a lock without it keeps 0.
  if (holder.host.empty() || holder.pid == 0 || holder.token.empty()) return std::nullopt;
  return holder;
}

// Writes the lines parse_host_lock reads, each ending in a newline, so text written from valid
// fields parses back to equal fields.
std::string host_lock_text(const HostLockHolder& holder) {
  return std::string(kFirstLine) + "\nhost " + holder.host + "\npid " + std::to_string(holder.pid) +
         "\nstarted " + std::to_string(holder.started) + "\ntoken " + holder.token + "\n";
}

std::string this_host_name() {
  char name[256] = {};
  // One byte short of the zeroed buffer keeps the name terminated even if it is cut; characters
  // outside host_char become '_', so "my box" becomes "my_box" and passes parse_host_lock.
  if (::gethostname(name, sizeof(name) - 1) != 0) return "localhost";
  std::string host;
  for (const char* c = name; *c != '\0'; ++c) host += host_char(*c) ? *c : '_';
  return host.empty() ? "localhost" : host;
}

// mine_ and text_ are set before the lock is taken, since they are what goes into the file; the
// thread starts only after the lock is held, so a throw leaves no thread behind.
HostLock::HostLock(const std::string& path, const std::string& output_folder, HostLockTiming timing)
    : path_(path), timing_(timing) {
  mine_.host = this_host_name();
  mine_.pid = ::getpid();
  mine_.started = static_cast<std::int64_t>(std::time(nullptr));
  mine_.token = new_token();
  text_ = host_lock_text(mine_);
  take_over_or_refuse(output_folder);
  refresher_ = std::thread([this] { keep_fresh(); });
}

HostLock::~HostLock() {
  {
    // ending_ is set under the mutex so keep_fresh's wait sees it; the join comes before the
    // unlink so no rewrite can follow the removal.
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  if (refresher_.joinable()) refresher_.join();
  if (still_mine()) ::unlink(path_.c_str());
}

bool HostLock::try_create() {
  // O_EXCL makes creating the file atomic; on false, open's errno is left for the caller to test
  // for EEXIST.
  const int fd =
      ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, text_.data(), text_.size()) == static_cast<ssize_t>(text_.size()) &&
                       ::fsync(fd) == 0;
  // Saved before close can change errno; a file that could not be fully written and synced is
  // removed before the throw.
  const int error = errno;
  ::close(fd);
  if (!written) {
    ::unlink(path_.c_str());
    throw ArchiveIndexError("Cannot write the archive's lock file \"" + path_ +
                            "\": " + std::strerror(error));
  }
  return true;
}

// Each round tries to create the file; if one exists, it reads it, decides whether it is stale,
// moves a stale one aside, confirms it was unchanged, removes it, and tries again.
void HostLock::take_over_or_refuse(const std::string& output_folder) {
  // A few rounds at most: another run may take the stale lock at the same moment.
  for (int round = 0; round < 4; ++round) {
    if (try_create()) return;
    if (errno != EEXIST) {
      throw ArchiveIndexError("Cannot make the archive's lock file \"" + path_ +
                              "\": " + std::strerror(errno));
    }
    const SeenLock seen = read_lock(path_);
    // The file vanished between the create and the read; the next round tries to create it again.
    if (!seen.exists) continue;
    if (!seen.plain) {
      throw ArchiveIndexError("The archive's lock \"" + path_ +
                              "\" is not a plain file. Remove it if no Pixhoard run is using "
                              "the output folder \"" + output_folder + "\".");
    }
    const std::optional<HostLockHolder> holder = parse_host_lock(seen.text);
    // With stale at 90 seconds, a file touched 100 seconds ago is stale and one touched 30 seconds
    // ago is busy; a time over 90 seconds ahead also counts as stale.
    const std::int64_t age = share_now(path_, mine_.token) - seen.mtime.tv_sec;
    const auto stale_seconds = std::chrono::duration_cast<std::chrono::seconds>(timing_.stale).count();
    bool stale = age > stale_seconds || age < -stale_seconds;
    // Signal 0 only probes; only ESRCH means the process is gone, so EPERM keeps the lock held,
    // and the test applies only on this host, where its pids mean something.
    if (holder && holder->host == mine_.host && holder->pid != mine_.pid &&
        ::kill(static_cast<pid_t>(holder->pid), 0) != 0 && errno == ESRCH) {
      stale = true;  // this computer's process that held it is gone
    }
    if (!stale) {
      std::string who;
      // Unparseable text still keeps the folder busy until the file ages past stale.
      if (holder) {
        who = " (computer " + holder->host + ", process " + std::to_string(holder->pid);
        const std::string since = local_time_text(holder->started);
        who += since.empty() ? ")" : ", since " + since + ")";
      } else {
        who = " (its lock file \"" + path_ + "\" does not say who; it is taken over once "
              "nothing has touched it for " + std::to_string(stale_seconds) + " seconds)";
      }
      throw ArchiveBusy("Another Pixhoard run is using the output folder \"" + output_folder +
                        "\"" + who + ". Wait until it ends, or choose another folder.");
    }
    // Moved aside first, so that of two runs taking it over at once only one
    // gets it, and checked: a holder that touched it meanwhile is alive.
    const std::string aside = path_ + ".stale-" + mine_.token;
    // ENOENT means another run moved or removed it first; the next round starts over.
    if (::rename(path_.c_str(), aside.c_str()) != 0) {
      if (errno == ENOENT) continue;
      throw ArchiveIndexError("Cannot take over the archive's stale lock file \"" + path_ +
                              "\": " + std::strerror(errno));
    }
    // Text and mtime are held to what was judged stale; any difference means the holder rewrote it
    // or a new lock replaced it.
    const SeenLock moved = read_lock(aside);
    if (moved.text != seen.text || !same_time(moved.mtime, seen.mtime)) {
      // Someone else's fresh lock: put it back, unless a third run made one meanwhile.
      if (::link(aside.c_str(), path_.c_str()) == 0) ::unlink(aside.c_str());
      continue;
    }
    ::unlink(aside.c_str());
  }
  throw ArchiveBusy("Another Pixhoard run is taking the output folder \"" + output_folder +
                    "\" at the same moment. Wait until it ends, or choose another folder.");
}

// The whole text, token included, is compared, so a later run with the same host and pid still
// does not match.
bool HostLock::still_mine() const { return read_lock(path_).text == text_; }

void HostLock::keep_fresh() {
  std::unique_lock lock(mutex_);
  // wait_for returns true once ending_ is set, which ends the loop; otherwise it wakes every
  // refresh period and drops the mutex during the file work so the destructor never waits on it.
  while (!wake_.wait_for(lock, timing_.refresh, [this] { return ending_; })) {
    lock.unlock();
    // Written again rather than touched: a write is stamped by the share's own
    // clock, as the time other computers compare with.
    if (still_mine()) {
      // No O_CREAT, so a lock removed meanwhile is not made again; the same text is rewritten at
      // offset 0 at the same length, so nothing needs truncating.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        (void)!::pwrite(fd, text_.data(), text_.size(), 0);
        ::close(fd);
      }
    }
    lock.lock();
  }
}

}  // namespace pixhoard
