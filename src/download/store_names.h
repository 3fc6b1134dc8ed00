#pragma once
// Names that become one path component below a folder: an album's folder, a
// folder of the owner's tree and an image's file. One rule for every output
// folder, so that an archive holds the same names on any disk it is written or
// copied to (ext4, exFAT, FAT32, NTFS, an SMB share) and reads on Windows too.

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

// The naming rule, for every component the store writes:
//  - control characters (below 0x20, and 0x7f) and < > : " / \ | ? * become "_";
//  - trailing dots and spaces go; a name left empty becomes "_";
//  - a reserved device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any
//    case, alone or before a dot: "con", "Aux.txt.jpg", "LPT1 .jpg") gains a
//    leading "_";
//  - a name over kMaxComponentBytes bytes of UTF-8 is cut at a character
//    boundary and gains " (<key>)" before a file's extension, so that two long
//    names that agree in their first bytes stay apart. 255 bytes of UTF-8 are
//    never more than 255 UTF-16 units, the bound of exFAT, NTFS and FAT's long
//    names.
// Applying it to its own result changes nothing.
std::string safe_component(const std::string& name, const std::string& key, ComponentKind kind);

// Whether safe_component() keeps `name` as it is: a name written under this
// rule. Without copying, for every file of an archive.
bool is_safe_component(const std::string& name);

// What a component is compared by on a disk that folds case (exFAT, FAT, NTFS,
// SMB, a Mac's): Unicode case folding. Two names with one folded form can
// share no folder; callers keep them apart (the smallest key keeps the name).
std::string folded_name(const std::string& name);

}  // namespace pixhoard
