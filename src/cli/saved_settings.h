#pragma once
// What the window saved for the user: the account's user name and the output
// folder, read (never written) from the same per-user settings.

#include <string>

namespace pixhoard::cli {

struct SavedSettings {
  std::string user;       // empty when none was saved
  std::string directory;  // the saved folder, or the documents folder as the window takes it
  bool notify_success = false;  // a notification after a clean run too
};

SavedSettings read_saved_settings();

}  // namespace pixhoard::cli
