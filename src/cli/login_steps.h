#pragma once
// What albums and fetch answer when the account signs in: whose account and
// its password for the old API's login; the current API's sign-in must have
// been made beforehand with 'pixhoard-cli login'.

#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "service/account.h"

namespace pixhoard::cli {

// -u, else the user name the window saved; CliError(kUsage) when neither.
std::string chosen_user(const CliOptions& options);
// The password from the first source that applies (see password_source.h).
std::string password_for(const CliOptions& options, const std::string& user);

class CliSignIn : public SignInPrompt {
 public:
  // With `password_login`, the user name is chosen now, so a missing one is
  // told before anything else is looked at.
  CliSignIn(const CliOptions& options, bool password_login);

  // The password is read only here, when the login needs it.
  Credentials credentials() override;
  // A backup may run unattended: it never waits for someone to approve it.
  bool can_approve() override { return false; }
  std::optional<std::string> approval_code(const std::string&) override { return std::nullopt; }

 private:
  const CliOptions& options_;
  std::string user_;
};

}  // namespace pixhoard::cli
