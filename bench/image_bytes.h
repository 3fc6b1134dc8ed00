#pragma once
// The benchmarks' image contents.

#include <cstddef>
#include <string>

namespace bench {

// `size` bytes that differ per image, so that a file stored under another's name shows.
inline std::string image_bytes(std::size_t size, int index) {
  std::string data(size, '\0');
  for (std::size_t b = 0; b < data.size(); ++b) {
    data[b] = static_cast<char>((b * 31 + static_cast<std::size_t>(index) * 7 + b / 251) & 0xff);
  }
  return data;
}

}  // namespace bench
