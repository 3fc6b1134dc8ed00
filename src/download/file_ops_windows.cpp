/*
 * Carries out each file operation with wide-character Win32 calls. Paths pass through wide_path,
 * and `result` maps a failed call's last error to an errno value. create_new wraps its Win32
 * handle in a C runtime descriptor and then in a stdio stream, so callers write through std::FILE
 * as on POSIX. Links, junctions and devices count as Other, as with lstat.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "download/file_ops.h"
#include "platform/wide_path.h"
#include "platform/windows_error.h"

namespace pixhoard::file_ops {
namespace {

int result(BOOL done) { return done ? 0 : errno_of_last_error(); }

Kind kind_from(DWORD attributes) {
  // Tested before the folder bit, so a junction or a link to a folder is Other.
  if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return Kind::Other;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::Folder;
  return Kind::File;
}

}  // namespace

int create_new(const std::string& path, std::FILE** stream) {
  // CREATE_NEW fails when the name exists. Others may read or delete the file while it is written,
  // but not write it.
  const HANDLE handle = ::CreateFileW(wide_path(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return errno_of_last_error();
  // From here the descriptor owns the handle, and closing it closes the handle.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  // The handle is still owned here, so it is closed directly.
  if (fd < 0) {
    ::CloseHandle(handle);
    ::DeleteFileW(wide_path(path).c_str());
    return EMFILE;
  }
  *stream = ::_fdopen(fd, "wb");
  if (*stream == nullptr) {
    const int error = errno;
    ::_close(fd);
    ::DeleteFileW(wide_path(path).c_str());
    return error;
  }
  return 0;
}

int open_for_reading(const std::string& path, std::FILE** stream) {
  *stream = ::_wfopen(wide_path(path).c_str(), L"rbN");
  return *stream == nullptr ? errno : 0;
}

int sync_file(std::FILE* stream) {
  // FlushFileBuffers works on the OS handle and sees only what the stream has already flushed.
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  return result(::FlushFileBuffers(handle));
}

// NTFS journals its folders itself, and every name given here is given with
// MOVEFILE_WRITE_THROUGH, which returns only once the move is on disk: nothing
// is left to wait for. (A folder's handle cannot be flushed without the right
// to write it, which a user's own folders need not grant.)
int sync_folder(const std::string& folder) {
  const DWORD attributes = ::GetFileAttributesW(wide_path(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return errno_of_last_error();
  // Answers ENOTDIR for a non-folder, as the POSIX form does through O_DIRECTORY.
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
}

int rename_no_replace(const std::string& from, const std::string& to) {
  return result(
      ::MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), MOVEFILE_WRITE_THROUGH));
}

int rename_replace(const std::string& from, const std::string& to) {
  return result(::MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

int hard_link(const std::string& from, const std::string& to) {
  // CreateHardLinkW takes the new name first.
  return result(::CreateHardLinkW(wide_path(to).c_str(), wide_path(from).c_str(), nullptr));
}

int remove_file(const std::string& path) { return result(::DeleteFileW(wide_path(path).c_str())); }

int remove_folder(const std::string& path) {
  return result(::RemoveDirectoryW(wide_path(path).c_str()));
}

int make_folder(const std::string& path) {
  return result(::CreateDirectoryW(wide_path(path).c_str(), nullptr));
}

bool same_file(const std::string& a, const std::string& b) {
  const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    const HANDLE handle = ::CreateFileW(
        wide_path(path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const BOOL known = ::GetFileInformationByHandle(handle, info);
    ::CloseHandle(handle);
    return known != FALSE;
  };
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  // The volume serial and the file index, split into halves, play the part of st_dev and st_ino.
  return identity(a, &first) && identity(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

Kind kind_of(const std::string& path) {
  // These are the path's own attributes, so a link shows its reparse bit.
  const DWORD attributes = ::GetFileAttributesW(wide_path(path).c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ? Kind::Missing : kind_from(attributes);
}

Kind target_kind_of(const std::string& path) {
  // Opening follows links and junctions to what they name.
  const HANDLE handle = ::CreateFileW(wide_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Kind::Missing;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL known = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  // A target that opened but gave no information is Other, not Missing.
  if (!known) return Kind::Other;
  // The handle is of the target, so its reparse bit is cleared and only the folder and device bits
  // decide.
  return kind_from(info.dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT);
}

int list_folder(const std::string& folder, std::vector<std::string>* names) {
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW(wide_path(folder + "/*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return errno_of_last_error();
  // FindFirstFileW already filled in the first entry.
  do {
    const std::string name = utf8_text(entry.cFileName);
    if (name != "." && name != "..") names->push_back(name);
  } while (::FindNextFileW(search, &entry));
  // Read before FindClose can change the last error. ERROR_NO_MORE_FILES is the normal end.
  const int error = ::GetLastError() == ERROR_NO_MORE_FILES ? 0 : errno_of_last_error();
  ::FindClose(search);
  return error;
}

}  // namespace pixhoard::file_ops
