#pragma once
// Where the password comes from, first that applies: the PIXHOARD_PASSWORD
// variable, the first line of --password-file, the first line that
// --password-command prints, a prompt without echo when standard input is a
// terminal. The password is never printed, logged or stored.

#include <optional>
#include <string>

namespace pixhoard::cli {

struct PasswordSources {
  std::optional<std::string> file;
  std::optional<std::string> command;
  std::string user;  // named in the prompt
};

// Throws CliError(kUsage) when no source applies or the one that applies fails;
// the text names the source, never what it gave.
std::string read_password(const PasswordSources& sources);

// The text up to the first CR or LF.
std::string first_line(const std::string& text);

}  // namespace pixhoard::cli
