/*
 * Checks every file the archive index records against its recorded size and MD5, and every
 * recorded sidecar against its recorded hash, and gathers the outcomes in a VerifyReport.
 * verify_archive copies the index's image and sidecar lists once, runs check_file on each image
 * and then check_sidecar_record on each sidecar, and keeps only results that are not Whole or
 * AsWritten. check_file opens a file once and hashes through that same descriptor, so the file it
 * sizes is the file it hashes. Progress across files counts bytes against the sum of all recorded
 * sizes.
 */
#include "archive/archive_verify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "archive/archive_index.h"
#include "archive/file_md5.h"

namespace pixhoard {
namespace {

// Closes the descriptor however check_file returns, including when open_file_md5 throws.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() { ::close(fd); }
};

}  // namespace

FileCheck check_file(const std::string& full_path, const IndexedImage& image,
                     const std::function<void(std::int64_t)>& progress) {
  // Starts as Whole with no detail; each failing step below overwrites both and returns at once.
  FileCheck check{image, FileCheck::Result::Whole, {}};
  // One open and one fstat a file: a link is not followed, nor a pipe waited on.
  const int fd = ::open(full_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // With O_NOFOLLOW, a symbolic link as the last path component fails with ELOOP; it is reported
    // as Missing, like a non-regular file found by fstat below.
    if (errno == ELOOP) {
      check.result = FileCheck::Result::Missing;
      check.detail = "not a regular file";
      return check;
    }
    // errno is copied at once, so the calls that build the message cannot change it before it is
    // read.
    const int error = errno;
    // ENOENT or ENOTDIR means nothing is there, and the detail is only the system message; any
    // other error, such as EACCES, counts as Damaged with the path named.
    const bool missing = error == ENOENT || error == ENOTDIR;
    check.result = missing ? FileCheck::Result::Missing : FileCheck::Result::Damaged;
    check.detail = missing ? std::strerror(error)
                           : "Cannot read file \"" + full_path + "\": " + std::strerror(error);
    return check;
  }
  const FileDescriptor closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    check.result = FileCheck::Result::Damaged;
    check.detail = std::strerror(errno);
    return check;
  }
  // A folder, pipe or device at the path counts as Missing; O_NONBLOCK on the open keeps a FIFO
  // from blocking before this test is reached.
  if (!S_ISREG(info.st_mode)) {
    check.result = FileCheck::Result::Missing;
    check.detail = "not a regular file";
    return check;
  }
  // Size is compared before hashing, so a file of the wrong length is reported without being read:
  // 1000 bytes where the index says 1024 gives "1000 bytes; the index recorded 1024".
  if (info.st_size != image.size) {
    check.result = FileCheck::Result::Damaged;
    check.detail = std::to_string(info.st_size) + " bytes; the index recorded " +
                   std::to_string(image.size);
    return check;
  }
  try {
    // Passing the fstat size lets the hash stop after a short final block without one more read; a
    // read error throws runtime_error, which becomes Damaged with its message.
    if (open_file_md5(fd, info.st_size, full_path, progress) != image.md5) {
      check.result = FileCheck::Result::Damaged;
      check.detail = "its MD5 checksum is not the one the index recorded";
    }
  } catch (const std::runtime_error& e) {
    check.result = FileCheck::Result::Damaged;
    check.detail = e.what();
  }
  return check;
}

// check_sidecar may write into detail; Missing and Changed replace it with fixed text, while
// Unreadable keeps what was written and falls back to "cannot be read" only when nothing was.
SidecarFinding check_sidecar_record(const std::string& full_path, const SidecarRecord& sidecar) {
  SidecarFinding finding{sidecar, SidecarState::AsWritten, {}};
  finding.state = check_sidecar(full_path, sidecar.md5, &finding.detail);
  switch (finding.state) {
    case SidecarState::AsWritten:
      break;
    case SidecarState::Missing:
      finding.detail = "no file of that name";
      break;
    case SidecarState::Changed:
      finding.detail = "changed outside Pixhoard; kept as it is";
      break;
    case SidecarState::Unreadable:
      if (finding.detail.empty()) finding.detail = "cannot be read";
      break;
  }
  return finding;
}

// Counts only listed findings; verify_archive never lists AsWritten ones, so counting that state
// gives 0.
std::size_t VerifyReport::sidecar_count(SidecarState state) const {
  std::size_t count = 0;
  for (const SidecarFinding& finding : sidecar_findings) count += finding.state == state ? 1 : 0;
  return count;
}

// Findings in the Changed state alone leave the report clean, since is_fault is false for them.
bool VerifyReport::clean() const {
  if (!problems.empty()) return false;
  for (const SidecarFinding& finding : sidecar_findings) {
    if (is_fault(finding)) return false;
  }
  return true;
}

VerifyReport verify_archive(ArchiveIndex& index, const VerifyProgress& progress) {
  // Both lists are copied before any file is read; total, the sum of recorded sizes, is the
  // denominator of every progress call.
  const std::vector<IndexedImage> images = index.images();
  const std::vector<SidecarRecord> sidecars = index.sidecars();
  std::int64_t total = 0;
  for (const IndexedImage& image : images) total += image.size;
  VerifyReport report;
  for (const IndexedImage& image : images) {
    const std::int64_t before = report.bytes;
    // before is fixed per file, so progress is the running sum: after files of 100 and 50 bytes,
    // 20 bytes read of the third report 170 of total.
    const auto file_progress = [&](std::int64_t bytes) {
      if (progress) progress(before + bytes, total);
    };
    // file_progress fires only while hashing; a file that fails earlier reports nothing until the
    // call after it.
    FileCheck check = check_file(index.full_path(image.local_path), image, file_progress);
    ++report.files;
    // A file cut short or grown counts as read in full, so progress still ends at the total.
    report.bytes = before + image.size;
    // Called once per file whatever its result, so a missing file still advances progress by its
    // recorded size.
    if (progress) progress(report.bytes, total);
    if (check.result != FileCheck::Result::Whole) report.problems.push_back(std::move(check));
  }
  // Sidecars are checked after every file and make no progress calls.
  for (const SidecarRecord& sidecar : sidecars) {
    SidecarFinding finding = check_sidecar_record(index.full_path(sidecar.local_path), sidecar);
    ++report.sidecars;
    if (finding.state != SidecarState::AsWritten) report.sidecar_findings.push_back(std::move(finding));
  }
  return report;
}

// The return after the switch covers a value outside the three enumerators, which would otherwise
// fall off the end of the function.
const char* check_result_name(FileCheck::Result result) {
  switch (result) {
    case FileCheck::Result::Whole:
      return "whole";
    case FileCheck::Result::Missing:
      return "missing";
    case FileCheck::Result::Damaged:
      return "damaged";
  }
  return "damaged";
}

// Unreadable breaks to the shared return, so it and any out-of-range value both give "unreadable";
// Changed is shown as "edited".
const char* sidecar_state_name(SidecarState state) {
  switch (state) {
    case SidecarState::AsWritten:
      return "as written";
    case SidecarState::Missing:
      return "missing";
    case SidecarState::Changed:
      return "edited";
    case SidecarState::Unreadable:
      break;
  }
  return "unreadable";
}

}  // namespace pixhoard
