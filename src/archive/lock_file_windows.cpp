/*
 * Windows form of LockFile: take opens or creates the file with CreateFileW, refuses links and
 * folders, and locks one byte far beyond any text with LockFileEx; text and write read and replace
 * the text at offset zero through the same handle, and closing the handle lets the lock go.
 */
#include <windows.h>

#include <cerrno>

#include "archive/lock_file.h"
#include "platform/wide_path.h"
#include "platform/windows_error.h"

namespace pixhoard {
namespace {

constexpr DWORD kTextLimit = 256;
// Windows' locks forbid reading what they cover: the lock covers one byte far
// past any text, so the holder's line stays readable to the run it turns away.
constexpr DWORD kLockedByteHigh = 0x7fffffff;

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

LockFile::~LockFile() {
  if (handle_ != -1) ::CloseHandle(as_handle(handle_));
}

int LockFile::take(const std::string& path) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is then refused.
  const HANDLE handle = ::CreateFileW(
      wide_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return errno_of_last_error();
  // Stored before the checks, so on any later failure the destructor still closes it and text()
  // can read the holder's line.
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return errno_of_last_error();
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
    return ELOOP;
  }
  OVERLAPPED where{};
  where.OffsetHigh = kLockedByteHigh;
  // Offset 0x7fffffff in the high half and zero in the low half, length one byte; a lock violation
  // becomes EWOULDBLOCK, as take promises.
  if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : errno_of_last_error();
  }
  return 0;
}

std::string LockFile::text() const {
  if (handle_ == -1) return {};
  char text[kTextLimit] = {};
  DWORD got = 0;
  OVERLAPPED where{};
  // A zeroed OVERLAPPED reads from offset 0 whatever the file pointer; a failed read gives "".
  if (!::ReadFile(as_handle(handle_), text, sizeof(text), &got, &where)) return {};
  return std::string(text, got);
}

void LockFile::write(const std::string& text) {
  const HANDLE handle = as_handle(handle_);
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) return;
  DWORD written = 0;
  ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::int64_t current_process_id() { return ::GetCurrentProcessId(); }

}  // namespace pixhoard
