#include "service/v2/token_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace pixhoard::v2 {
namespace {

constexpr std::size_t kMaxFileSize = 64 * 1024;

std::string system_text(int error) { return std::strerror(error); }

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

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

// A value may not hold a line break: it would make a line of its own.
void check_value(const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos || value.empty()) {
    throw TokenStoreError("The token to store is not usable.");
  }
}

// A link would send the secret wherever it points, or read a token planted
// there: never followed, and left for the user to look at.
std::string symbolic_link_text(const std::string& path) {
  return "The sign-in's file " + path +
         " is a symbolic link, which is not followed. Delete the link and sign in again.";
}

bool is_symbolic_link(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

// The file's lines as name=value; nothing when there is no file.
std::optional<std::map<std::string, std::string>> FileTokenStore::read_values() const {
  Descriptor file{::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (file.fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    if (errno == ELOOP) throw TokenStoreError(symbolic_link_text(path_));
    throw TokenStoreError("Cannot read the stored sign-in " + path_ + ": " + system_text(errno));
  }
  struct stat status {};
  if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    throw TokenStoreError("The stored sign-in " + path_ + " is not a file.");
  }
  // Someone else's file could hold a token of their choosing: signed in as them.
  if (status.st_uid != ::geteuid()) {
    throw TokenStoreError("The stored sign-in " + path_ +
                          " belongs to another user, so it is not used. Delete it and sign in "
                          "again.");
  }
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw TokenStoreError("The stored sign-in " + path_ +
                          " may be read by other users, so it is not used. Delete it, sign in "
                          "again and revoke the old access in the account's settings.");
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      throw TokenStoreError("Cannot read the stored sign-in " + path_ + ": " + system_text(errno));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kMaxFileSize) {
      throw TokenStoreError("The stored sign-in " + path_ + " is not one this program wrote.");
    }
  }
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (const std::size_t equals = line.find('='); equals != std::string::npos) {
      values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    start = end + 1;
  }
  return values;
}

std::optional<AccessToken> FileTokenStore::load(const std::string& consumer_key) {
  std::optional<std::map<std::string, std::string>> read = read_values();
  if (!read) return std::nullopt;
  std::map<std::string, std::string>& values = *read;
  // A token belongs to the application key it was granted to.
  if (values["consumer_key"] != consumer_key) return std::nullopt;
  AccessToken token{values["oauth_token"], values["oauth_token_secret"]};
  if (token.token.empty() || token.secret.empty()) {
    throw TokenStoreError("The stored sign-in " + path_ + " is incomplete. Please sign in again.");
  }
  return token;
}

void FileTokenStore::save(const std::string& consumer_key, const AccessToken& token) {
  check_value(consumer_key);
  check_value(token.token);
  check_value(token.secret);
  const std::filesystem::path target(path_);
  std::error_code ec;
  if (target.has_parent_path()) {
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) {
      throw TokenStoreError("Cannot create the folder for the stored sign-in " +
                            target.parent_path().string() + ": " + ec.message());
    }
  }
  const std::string temporary = path_ + ".new";
  for (const std::string& name : {path_, temporary}) {
    if (is_symbolic_link(name)) throw TokenStoreError(symbolic_link_text(name));
  }
  ::unlink(temporary.c_str());  // a leftover of a run that died, perhaps with other rights
  Descriptor file{
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)};
  if (file.fd < 0) {
    throw TokenStoreError("Cannot store the sign-in in " + temporary + ": " + system_text(errno));
  }
  const std::string text = "consumer_key=" + consumer_key + "\noauth_token=" + token.token +
                           "\noauth_token_secret=" + token.secret + "\n";
  if (!write_all(file.fd, text) || ::fsync(file.fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw TokenStoreError("Cannot store the sign-in in " + temporary + ": " + system_text(error));
  }
  ::close(file.fd);
  file.fd = -1;
  if (::rename(temporary.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw TokenStoreError("Cannot store the sign-in in " + path_ + ": " + system_text(error));
  }
}

void FileTokenStore::erase(const std::string& consumer_key) {
  try {
    const std::optional<std::map<std::string, std::string>> values = read_values();
    if (!values) return;
    // The one file holds one key's entry: a save for a new key has replaced the old one's.
    const auto kept = values->find("consumer_key");
    if (kept != values->end() && kept->second != consumer_key) return;
  } catch (const TokenStoreError&) {
    // A file that cannot be trusted or read is no use to keep.
  }
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    throw TokenStoreError("Cannot delete the stored sign-in " + path_ + ": " +
                          system_text(errno));
  }
}

}  // namespace pixhoard::v2
