#pragma once
// Entity and character references in reply texts: "&amp;", "&lt;", "&gt;",
// "&quot;", "&apos;" in any letter case, and "&#NNN;" / "&#xHHH;".

#include <cstddef>
#include <string>
#include <string_view>

namespace pixhoard {

struct Reference {
  enum Kind {
    Valid,    // a known reference; `end` is the index of its ';'
    Invalid,  // an "&" that starts no valid reference
    CutOff,   // the text ends before the reference could be told valid or not
  };
  Kind kind = Invalid;
  std::size_t end = 0;
};

// Reads the reference whose "&" is at text[amp].
Reference read_reference(std::string_view text, std::size_t amp);

// Replaces every reference by its character; a character above 127 is written
// as UTF-8. The text must hold valid references only (checked at parse time).
std::string decode_references(std::string_view raw);

}  // namespace pixhoard
