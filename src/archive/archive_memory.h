#pragma once
// Which archive each output folder held at its last run, kept in the user's
// settings (the window's and the command line's alike): the one thing that
// tells a bare mount point from a folder where no backup was ever made.

#include <optional>
#include <string>

namespace pixhoard {

// The archive ID last remembered for `output_folder`, if any.
std::optional<std::string> remembered_archive(const std::string& output_folder);
// Remembers `archive_id` for `output_folder` in place of any earlier one.
// Settings that cannot be written are let be: the run goes on.
void remember_archive(const std::string& output_folder, const std::string& archive_id);

}  // namespace pixhoard
