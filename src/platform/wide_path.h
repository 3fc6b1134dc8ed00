#pragma once
// UTF-8 paths as the wide paths Windows' own file calls take, and back: the
// narrow calls of the MinGW C runtime read the ANSI code page, which turns
// "été/写真.jpg" into question marks.

#include <string>

namespace pixhoard {

// `path` for CreateFileW and its kin: '\' between folders and, for an absolute
// path too long for the old 260-character limit, the "\\?\" form that lifts it.
std::wstring wide_path(const std::string& path);

std::wstring wide_text(const std::string& text);
std::string utf8_text(const std::wstring& text);

}  // namespace pixhoard
