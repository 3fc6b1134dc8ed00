/*
 * Builds the message for a file larger than its folder's file system holds, with both sizes.
 */
#include "download/file_size_limit.h"

namespace pixhoard {

std::string over_limit_text(const FileSizeLimit& limit, const std::string& folder, std::int64_t size) {
  return "The " + limit.file_system + " file system of \"" + folder + "\" holds no file over 4 GiB (" +
         std::to_string(limit.largest) + " bytes); the file has " + std::to_string(size) + " bytes.";
}

}  // namespace pixhoard
