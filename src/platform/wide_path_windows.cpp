/*
 * Converts between UTF-8 and UTF-16 with the Windows API, and turns a UTF-8 path into the form the
 * wide file calls take. wide_path builds on wide_text, switches slashes, and adds the long-path
 * prefix only once the path nears the limit.
 */
#include <windows.h>

#include "platform/wide_path.h"

namespace pixhoard {
namespace {

// Under it every call takes the plain form (CreateDirectoryW's own limit is 248).
constexpr std::size_t kPlainLimit = 240;

bool is_drive_absolute(const std::wstring& path) {
  return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

bool is_share(const std::wstring& path) {
  // A path already carrying the "\\?\" prefix does not count, so it is not wrapped twice.
  return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\' && path.rfind(L"\\\\?\\", 0) != 0;
}

}  // namespace

std::wstring wide_text(const std::string& text) {
  if (text.empty()) return {};
  // The first call measures the UTF-16 length; the second fills a string of exactly that size.
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string utf8_text(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
  return narrow;
}

std::wstring wide_path(const std::string& path) {
  std::wstring wide = wide_text(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  if (wide.size() < kPlainLimit) return wide;
  // The long form takes the path as it is: no "." or ".." resolved, only '\'.
  if (is_drive_absolute(wide)) return L"\\\\?\\" + wide;
  // A long share path "\\server\share\x" becomes "\\?\UNC\server\share\x", the two leading
  // backslashes giving way to the UNC prefix. A long relative path stays as it is.
  if (is_share(wide)) return L"\\\\?\\UNC\\" + wide.substr(2);
  return wide;
}

}  // namespace pixhoard
