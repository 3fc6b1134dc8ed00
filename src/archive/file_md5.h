#pragma once
// A file's MD5, read in blocks as it streams from the disk.

#include <string>

namespace pixhoard {

// Lower-case hex. Throws std::runtime_error naming the file when it cannot be read.
std::string file_md5(const std::string& path);

}  // namespace pixhoard
