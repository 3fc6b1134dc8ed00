#pragma once
// Which archive each output folder held at its last run, kept in the user's
// settings (the window's and the command line's alike): the one thing that
// tells a bare mount point from a folder where no backup was ever made.

#include <optional>
#include <string>

namespace pixhoard {

struct RememberedArchive {
  std::string id;
  // Whether the archive was known to hold a recorded album. An entry written
  // before this was kept counts as holding one: nothing tells otherwise.
  bool holds_album = true;
};

// The archive last remembered for `output_folder`, if any.
std::optional<RememberedArchive> remembered_archive(const std::string& output_folder);
// Remembers `archive_id` for `output_folder` in place of any earlier one;
// `holds_album` once true for an archive stays true. Settings that cannot be
// written are let be: the run goes on.
void remember_archive(const std::string& output_folder, const std::string& archive_id,
                      bool holds_album);

}  // namespace pixhoard
