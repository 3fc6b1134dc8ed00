#pragma once
// Names that become one path component below a folder: an album's folder and
// an image's file.

#include <string>

namespace pixhoard {

// The part of the URL after its last "/": the whole URL without one, empty when
// it ends with "/".
std::string file_name_from_url(const std::string& url);

// False for a file name that cannot name a file of its own: "", "." and "..".
bool usable_file_name(const std::string& name);

// The name made safe as one component directly below its parent: "/", "\" and
// NUL become "_", "." and ".." gain a leading "_", and an empty name becomes
// "_". Any other name comes back unchanged.
std::string confined_name(const std::string& name);

}  // namespace pixhoard
