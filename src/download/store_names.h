#pragma once
// Names that become one path component below a folder: an album's folder and
// an image's file.

#include <cstddef>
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

// The most bytes one path component may have on the file systems we write to.
inline constexpr std::size_t kMaxComponentBytes = 255;

// What a component is: a file keeps its extension when it must be shortened,
// a folder has none.
enum class ComponentKind { File, Folder };

// confined_name() and more, for names the owner chose on the current API:
// control characters (a line break, a tab) become "_", trailing dots and
// spaces go, and a name over kMaxComponentBytes is cut at a UTF-8 character
// boundary and gains " (<key>)" before a file's extension, so that two long
// names that agree in their first bytes stay apart.
std::string safe_component(const std::string& name, const std::string& key, ComponentKind kind);

}  // namespace pixhoard
