/*
 * Supplies the sign-in answers for the command line: chosen_user takes -u or else the saved user
 * name, and password_for passes the sources to read_password. CliSignIn keeps only a reference to
 * the options, so they must outlive it.
 */
#include "cli/login_steps.h"

#include "cli/exit_status.h"
#include "cli/password_source.h"
#include "cli/saved_settings.h"

namespace pixhoard::cli {

std::string chosen_user(const CliOptions& options) {
  if (options.user) return *options.user;
  std::string saved = read_saved_settings().user;
  if (saved.empty()) throw usage_error("no user name: give -u USER (the window has saved none)");
  return saved;
}

std::string password_for(const CliOptions& options, const std::string& user) {
  return read_password({options.password_file, options.password_command, user});
}

CliSignIn::CliSignIn(const CliOptions& options, bool password_login) : options_(options) {
  if (password_login) user_ = chosen_user(options);
}

Credentials CliSignIn::credentials() {
  // The user is picked here when the constructor did not pick one; the password is read anew on
  // every call.
  if (user_.empty()) user_ = chosen_user(options_);
  return {user_, password_for(options_, user_)};
}

}  // namespace pixhoard::cli
