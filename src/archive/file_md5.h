#pragma once
// A file's MD5, read in large blocks straight through, as verify reads every
// file of an archive.

#include <cstdint>
#include <functional>
#include <string>

namespace pixhoard {

// Lower-case hex of the MD5 of the file's bytes. `progress`, when given, hears
// the bytes read so far after each block. Throws std::runtime_error naming the
// file when it cannot be opened or read.
std::string file_md5(const std::string& path,
                     const std::function<void(std::int64_t bytes)>& progress = {});
// The same for a file open for reading at `fd` (left open), `size` bytes as
// its fstat says; `path` names it in an error.
std::string open_file_md5(int fd, std::int64_t size, const std::string& path,
                          const std::function<void(std::int64_t bytes)>& progress = {});

}  // namespace pixhoard
