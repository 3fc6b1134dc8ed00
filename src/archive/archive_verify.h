#pragma once
// Every file the archive index records, read again and held to its record:
// missing, or damaged (another size, another MD5, unreadable).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_records.h"

namespace pixhoard {

class ArchiveIndex;

struct FileCheck {
  enum class Result { Whole, Missing, Damaged };
  IndexedImage image;
  Result result = Result::Whole;
  std::string detail;  // why missing or damaged, one line
};

struct VerifyReport {
  std::size_t files = 0;    // files checked
  std::int64_t bytes = 0;   // bytes read
  std::vector<FileCheck> problems;  // by local path
  bool clean() const { return problems.empty(); }
};

// Progress while files are read: bytes read so far of the bytes recorded.
using VerifyProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// One file against its record.
FileCheck check_file(const std::string& full_path, const IndexedImage& image,
                     const std::function<void(std::int64_t bytes)>& progress = {});

// Every indexed file, those gone from the service included. Throws
// ArchiveIndexError when the index cannot be read.
VerifyReport verify_archive(ArchiveIndex& index, const VerifyProgress& progress = {});

const char* check_result_name(FileCheck::Result result);  // "whole", "missing", "damaged"

}  // namespace pixhoard
