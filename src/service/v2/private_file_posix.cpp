/*
 * Reads, writes and removes a small file holding a stored sign-in, using POSIX calls only. Reading
 * opens the path without following a link, then checks the opened descriptor itself (a regular
 * file, owned by this user, no group or other permission bits) and caps how much text it takes.
 * Writing goes through path + ".new", created exclusively with mode 0600, written in full, synced,
 * then renamed over the path. Descriptor closes whatever is still open on every exit, and each
 * failure throws TokenStoreError naming the path and the system's reason.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "service/v2/private_file.h"

namespace pixhoard::v2 {
namespace {

// A file that grows past this while being read is refused as not written here; the check follows
// each 4096-byte chunk, so nothing much larger is ever held.
constexpr std::size_t kMaxFileSize = 64 * 1024;

std::string system_text(int error) { return std::strerror(error); }

// Closes the descriptor on every way out.
struct Descriptor {
  // Negative means nothing to close; write_private_file sets -1 after its own close so the
  // destructor does not close a second time.
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// A write may take fewer bytes than asked, so the loop resumes at `done`; EINTR is retried, and a
// return of 0 counts as failure so the loop cannot spin forever.
bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// A link would send the secret wherever it points, or read a token planted
// there: never followed, and left for the user to look at.
std::string symbolic_link_text(const std::string& path) {
  return "The sign-in's file " + path +
         " is a symbolic link, which is not followed. Delete the link and sign in again.";
}

// lstat looks at the link itself rather than its target; a path that does not exist is not a link.
bool is_symbolic_link(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

std::optional<std::string> read_private_file(const std::string& path) {
  // With O_NOFOLLOW, opening a link fails with ELOOP, which gets the link message below.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (file.fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    if (errno == ELOOP) throw TokenStoreError(symbolic_link_text(path));
    throw TokenStoreError("Cannot read the stored sign-in " + path + ": " + system_text(errno));
  }
  struct stat status {};
  // fstat on the open descriptor checks the very file about to be read, whatever the path names
  // afterwards.
  if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    throw TokenStoreError("The stored sign-in " + path + " is not a file.");
  }
  // Someone else's file could hold a token of their choosing: signed in as them.
  if (status.st_uid != ::geteuid()) {
    throw TokenStoreError("The stored sign-in " + path +
                          " belongs to another user, so it is not used. Delete it and sign in "
                          "again.");
  }
  // Any group or other bit refuses the file: mode 0640 gives 0640 & 077 = 040, refused; 0600 gives
  // 0 and passes.
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw TokenStoreError("The stored sign-in " + path +
                          " may be read by other users, so it is not used. Delete it, sign in "
                          "again and revoke the old access in the account's settings.");
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      throw TokenStoreError("Cannot read the stored sign-in " + path + ": " + system_text(errno));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kMaxFileSize) {
      throw TokenStoreError("The stored sign-in " + path + " is not one this program wrote.");
    }
  }
  return text;
}

void write_private_file(const std::string& path, const std::string& text) {
  // The temporary is beside the target, in the same directory, so the rename below replaces the
  // file in one step.
  const std::string temporary = path + ".new";
  for (const std::string& name : {path, temporary}) {
    if (is_symbolic_link(name)) throw TokenStoreError(symbolic_link_text(name));
  }
  ::unlink(temporary.c_str());  // a leftover of a run that died, perhaps with other rights
  // O_EXCL fails if anything, a link included, has appeared at the temporary name since the
  // unlink; the 0600 mode is set at creation.
  Descriptor file{
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)};
  if (file.fd < 0) {
    throw TokenStoreError("Cannot store the sign-in in " + temporary + ": " + system_text(errno));
  }
  // errno is saved first because unlink may overwrite it; fsync puts the text on disk before the
  // file takes the old one's place.
  if (!write_all(file.fd, text) || ::fsync(file.fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw TokenStoreError("Cannot store the sign-in in " + temporary + ": " + system_text(error));
  }
  ::close(file.fd);
  file.fd = -1;
  // If the rename fails, the old file is left as it was and only the temporary is removed.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw TokenStoreError("Cannot store the sign-in in " + path + ": " + system_text(error));
  }
}

void remove_private_file(const std::string& path) {
  // ENOENT counts as success: there was nothing to remove.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    throw TokenStoreError("Cannot delete the stored sign-in " + path + ": " +
                          system_text(errno));
  }
}

}  // namespace pixhoard::v2
