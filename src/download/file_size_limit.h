#pragma once
// The largest file a folder's file system holds, where it holds fewer bytes
// than a photographer's videos may have: FAT (FAT12, FAT16, FAT32) keeps a
// file's size in 32 bits. Told before a byte is fetched, so that such a file
// fails alone with the reason and the run goes on.

#include <cstdint>
#include <optional>
#include <string>

namespace pixhoard {

struct FileSizeLimit {
  std::string file_system;  // "FAT32", "FAT16", "FAT"
  std::int64_t largest = 0;  // bytes
};

// The limit of the file system holding `folder`, or nothing when it has none
// that matters or cannot be told (then a write past it fails as it comes).
std::optional<FileSizeLimit> file_size_limit(const std::string& folder);

// "The FAT32 file system of \"<folder>\" holds no file over 4 GiB (4294967295
// bytes); the file has <size> bytes."
std::string over_limit_text(const FileSizeLimit& limit, const std::string& folder, std::int64_t size);

}  // namespace pixhoard
