#include "download/part_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

namespace pixhoard {
namespace {

// Leaves room in the 255-byte component limit for the prefix and the suffix.
constexpr std::size_t kNameKept = 200;
constexpr int kAttempts = 64;

std::string random_suffix() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix(8, '0');
  for (char& c : suffix) c = kDigits[random() % (sizeof(kDigits) - 1)];
  return suffix;
}

std::runtime_error file_error(const std::string& what, const std::string& path, int error) {
  return std::runtime_error(what + " \"" + path + "\": " + std::strerror(error));
}

}  // namespace

PartFile::PartFile(const std::string& folder, const std::string& final_name) {
  // Service file names never start with a dot and never carry this ending.
  const std::string stem = folder + "/." + final_name.substr(0, kNameKept) + ".pixhoard-part-";
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string candidate = stem + random_suffix();
    // O_EXCL: an existing file of that name is never reused or cut; the mode
    // gives the finished image the same rights as any file the user makes.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw file_error("Cannot create file", candidate, errno);
    }
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
      const int error = errno;
      ::close(fd);
      ::unlink(candidate.c_str());
      throw file_error("Cannot write file", candidate, error);
    }
    path_ = candidate;
    return;
  }
  throw std::runtime_error("Cannot create a temporary file in \"" + folder + "\"");
}

PartFile::~PartFile() {
  if (!committed_) discard();
}

void PartFile::discard() noexcept {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!path_.empty()) ::unlink(path_.c_str());
}

void PartFile::commit(const std::string& target) {
  // Write errors (a full disk) show up at the flush or the close at the latest.
  const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  const int flush_error = errno;
  const bool closed = std::fclose(stream_) == 0;
  const int close_error = errno;
  stream_ = nullptr;
  if (!flushed || !closed) {
    discard();
    throw file_error("Cannot write file", path_, flushed ? close_error : flush_error);
  }
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    const int error = errno;
    discard();
    throw file_error("Cannot store file", target, error);
  }
  committed_ = true;
}

}  // namespace pixhoard
