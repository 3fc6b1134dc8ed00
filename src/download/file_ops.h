#pragma once
// The file operations whose form differs between POSIX systems and Windows,
// each a single step: a file made new (never one already there), its bytes
// waited onto the disk, a name given with or without replacing what holds it.
// Paths are UTF-8 with '/' between folders on both. Each returns 0, or an errno
// value (EEXIST, ENOENT, EACCES, ENOSPC, ...) that std::strerror describes.

#include <cstdio>
#include <string>
#include <vector>

namespace pixhoard::file_ops {

// Opens `path` for writing in binary, creating it; EEXIST when something of
// that name is there already (never reused, never cut).
int create_new(const std::string& path, std::FILE** stream);

// Opens the file `path` for reading in binary.
int open_for_reading(const std::string& path, std::FILE** stream);

// Waits until the bytes written through `stream` (already flushed) are on disk.
int sync_file(std::FILE* stream);

// Waits until the names given in `folder` are on disk.
int sync_folder(const std::string& folder);

// Gives `from` (a file or a folder) the name `to` unless `to` exists: EEXIST
// then. ENOTSUP where the file system cannot refuse in the same step.
int rename_no_replace(const std::string& from, const std::string& to);

// Gives `from` the name `to`, replacing a file of that name in one step.
int rename_replace(const std::string& from, const std::string& to);

// A second name `to` for the file `from`; EEXIST when `to` exists.
int hard_link(const std::string& from, const std::string& to);

// Removes the file `path` (not a folder).
int remove_file(const std::string& path);

// Removes the empty folder `path`.
int remove_folder(const std::string& path);

// Makes the folder `path` (not the ones above it); EEXIST when it exists.
int make_folder(const std::string& path);

// Whether `a` and `b` name one file (links not followed): on a disk that
// folds case, "IMG.JPG" and "img.jpg" do.
bool same_file(const std::string& a, const std::string& b);

enum class Kind { Missing, File, Folder, Other };
// What `path` names, links not followed: a link, a junction or a device is Other.
Kind kind_of(const std::string& path);
// What `path` names, links followed.
Kind target_kind_of(const std::string& path);

// The names in `folder` but "." and "..", in no particular order.
int list_folder(const std::string& folder, std::vector<std::string>* names);

}  // namespace pixhoard::file_ops
