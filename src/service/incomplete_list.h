#pragma once
// A list the service gave that cannot be taken as whole: its pages loop back,
// break off, or hold fewer items than they count. Nothing may be called gone,
// moved or unwanted on the strength of such a list.

#include <stdexcept>
#include <string>

namespace pixhoard {

struct IncompleteList {
  std::string list;    // which one: "album list", "folder \"Travel/Paris\""
  std::string reason;  // "its pages loop back to one already read"

  // "The album list is incomplete: its pages loop back to one already read."
  std::string text() const { return "The " + list + " is incomplete: " + reason + "."; }
};

// Thrown by a list's reading once every item it did get has been handed out;
// what() is the reason alone, for the caller to name the list.
class ListIncomplete : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pixhoard
