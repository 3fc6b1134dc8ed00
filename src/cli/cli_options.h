#pragma once
// What the command line asked for, checked: every rule that needs no network
// and no file is enforced here, so a bad line fails before anything is sent.

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace pixhoard::cli {

enum class Command { Albums, Fetch, Login, Logout, Schedule, Status, Verify, Help, Version };

// Which albums a fetch takes.
enum class Selection { All, Albums, Match };

struct CliOptions {
  Command command = Command::Help;
  std::optional<std::string> user;    // -u; otherwise the saved one (the old API only)
  std::optional<std::string> output;  // -o; otherwise the saved one
  bool no_ssl = false;
  std::optional<std::string> proxy;   // the raw --proxy text; it may hold a password
  std::optional<std::string> password_file;
  std::optional<std::string> password_command;

  Selection selection = Selection::All;
  std::vector<std::string> album_ids;  // --album, in the order given
  std::string match;                   // --match
  bool overwrite = false;
  int transfers = 4;
  bool dry_run = false;
  bool full = false;  // --full: list every album again, whatever the archive index says
  bool json = false;  // fetch, status and verify
  bool repair = false;  // verify
  bool sidecars = true;  // off with --no-sidecars
  bool new_archive = false;  // --new-archive: a folder that held an archive may start a new one

  // fetch: check the archive after the run when the last check is this many
  // days old; 0: never.
  int verify_every = 0;
  bool notify_success = false;  // fetch: a desktop notification after a clean run too

  std::vector<std::string> schedule_words;  // schedule: "daily 02:30", "off", "show"
  // status: warn when the last complete run is older; absent: 7 days when a
  // schedule is on, else no warning.
  std::optional<int> stale_days;
};

inline constexpr int kDefaultVerifyEvery = 28;
inline constexpr int kDefaultStaleDays = 7;

inline constexpr int kMinTransfers = 1;
inline constexpr int kMaxTransfers = 16;

// `arguments` holds the program name first, as QCoreApplication::arguments()
// does. Throws CliError(kUsage) naming the option at fault, never its value.
CliOptions parse_options(const QStringList& arguments);

// The text --help prints.
std::string help_text();

}  // namespace pixhoard::cli
