#pragma once
// Whether a folder lives where other computers may write too: a network share
// or a FUSE mount (sshfs and the like). There flock and SQLite's WAL hold on
// one computer only, so the archive takes a lock of its own and keeps its
// index without WAL.

#include <optional>
#include <string>

namespace pixhoard {

// The kind of shared file system holding `path` ("NFS", "SMB", "FUSE", ...),
// or nothing for a local one or when it cannot be told (no such folder). On
// Windows every network drive and UNC path is "SMB".
std::optional<std::string> shared_file_system(const std::string& path);

// The same for a Linux statfs() f_type.
std::optional<std::string> shared_file_system_type(long f_type);

}  // namespace pixhoard
