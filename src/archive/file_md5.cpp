#include "archive/file_md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace pixhoard {
namespace {

// Large enough that the system call per block costs nothing next to the hash.
constexpr std::size_t kBlock = 1 << 20;

std::runtime_error read_error(const std::string& path, int error) {
  return std::runtime_error("Cannot read file \"" + path + "\": " + std::strerror(error));
}

struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

}  // namespace

std::string file_md5(const std::string& path, const std::function<void(std::int64_t)>& progress) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw read_error(path, errno);
  const FdCloser closer{fd};
  return open_file_md5(fd, -1, path, progress);
}

std::string open_file_md5(int fd, std::int64_t size, const std::string& path,
                          const std::function<void(std::int64_t)>& progress) {
  // Read-ahead advice pays for itself only on files larger than one block.
  if (size < 0 || size > static_cast<std::int64_t>(kBlock)) {
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                         &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("Cannot compute an MD5 checksum.");
  }
  // One block per thread for every file: a block allocated per file costs a
  // mapping and its page faults each time, more than a small file's hash.
  thread_local std::vector<unsigned char> block(kBlock);
  std::int64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw read_error(path, errno);
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(got));
    total += got;
    if (progress) progress(total);
    // A file read to its known size needs no further read to see its end.
    if (size >= 0 && total == size && got < static_cast<ssize_t>(block.size())) break;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_DigestFinal_ex(context.get(), digest, &digest_size);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < digest_size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace pixhoard
