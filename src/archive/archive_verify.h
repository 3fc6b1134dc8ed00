#pragma once
// Every file the archive index records, read again and held to its record:
// missing, or damaged (another size, another MD5, unreadable). And every
// sidecar Pixhoard wrote, held to the hash of what it wrote there.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_records.h"
#include "metadata/sidecar_check.h"

namespace pixhoard {

class ArchiveIndex;

struct FileCheck {
  enum class Result { Whole, Missing, Damaged };
  IndexedImage image;
  Result result = Result::Whole;
  std::string detail;  // why missing or damaged, one line
};

struct SidecarFinding {
  SidecarRecord sidecar;
  SidecarState state = SidecarState::AsWritten;
  std::string detail;  // one line
};

struct VerifyReport {
  std::size_t files = 0;    // files checked
  std::int64_t bytes = 0;   // bytes read
  std::vector<FileCheck> problems;  // by local path
  std::size_t sidecars = 0;  // sidecars checked
  // Every sidecar not as written, by local path.
  std::vector<SidecarFinding> sidecar_findings;

  // A sidecar someone edited is theirs to keep: it is listed, but it is no
  // fault of the archive, and no repair may undo it. A missing or unreadable
  // one is a fault.
  static bool is_fault(const SidecarFinding& finding) {
    return finding.state != SidecarState::Changed;
  }
  std::size_t sidecar_count(SidecarState state) const;
  bool clean() const;
};

// Progress while files are read: bytes read so far of the bytes recorded.
using VerifyProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// One file against its record.
FileCheck check_file(const std::string& full_path, const IndexedImage& image,
                     const std::function<void(std::int64_t bytes)>& progress = {});

// One sidecar against its record.
SidecarFinding check_sidecar_record(const std::string& full_path, const SidecarRecord& sidecar);

// Every indexed file, those gone from the service included, and every
// sidecar the index records (read after the files). Throws
// ArchiveIndexError when the index cannot be read.
VerifyReport verify_archive(ArchiveIndex& index, const VerifyProgress& progress = {});

const char* check_result_name(FileCheck::Result result);  // "whole", "missing", "damaged"
// "as written", "missing", "edited", "unreadable"
const char* sidecar_state_name(SidecarState state);

}  // namespace pixhoard
