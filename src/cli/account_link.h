#pragma once
// The service as the command line reaches it, whichever protocol: the
// settings and --proxy, the account (a login with the password on the old
// API; on the current one the sign-in kept between runs, in the keyring or
// else a private file), the logout that always follows a login that
// succeeded, and the account's failures turned into exit statuses with words
// to act on.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "net/http_client.h"
#include "service/account.h"
#include "service/image_source.h"
#include "service/rest/service_session.h"
#include "service/service_config.h"

namespace pixhoard::cli {

// What a user without a usable sign-in reads after the reason.
inline constexpr const char* kSignInHint = "Run 'pixhoard-cli login' first.";
// What a user whose kept sign-in the service refused reads after the reason.
inline constexpr const char* kSignInAgainHint =
    "The sign-in was forgotten; run 'pixhoard-cli login' to sign in again.";

class AccountLink {
 public:
  // Applies --proxy; --no-ssl puts the old API on its plain endpoint (with
  // the window's warning) and is refused on the current API, which is HTTPS
  // only, before the token store is chosen. CliError(kUsage) for those and
  // an unusable proxy. `stop` gives up the account's requests and rate-limit
  // waits; it outlives the link.
  AccountLink(const CliOptions& options, const ServiceConfig& config,
              const std::atomic<bool>& stop);
  // Logs out when a login succeeded; a failure is only reported.
  ~AccountLink();
  AccountLink(const AccountLink&) = delete;
  AccountLink& operator=(const AccountLink&) = delete;

  // Signs in through `prompt`, then the album list in the window's order.
  // CliError(kNoService) without a usable sign-in, on a refusal or when the
  // service cannot be reached; CliError(kInterrupted) once stopped.
  std::vector<AlbumRef> sign_in(SignInPrompt& prompt);
  // The lists that album list found incomplete; each is told on standard
  // error as sign_in() returns, and the run that uses it fails.
  std::vector<IncompleteList> incomplete_lists() const { return account_->incomplete_lists(); }
  // Who is signed in, for the current API, whose sign-in was made in an
  // earlier run: "Signed in as NAME."; empty for a login with a password,
  // whose user name was just given.
  std::string signed_in_text();
  // Whoever is signed in, as the account names them (the archive index keeps it).
  std::string user_name();
  // A download job's source for `transfers` at once; its rate-limit waits
  // show on standard error.
  std::unique_ptr<ImageSource> image_source(int transfers);

  // The current API's sign-in, made once and kept (login and logout).
  // The page where the user approves the program.
  std::string start_sign_in();
  // Trades the code for an access token and stores it.
  void finish_sign_in(const std::string& code);
  // Forgets the stored sign-in; false when none was stored.
  bool sign_out();
  // Where the sign-in is kept when no keyring answers: said once, at sign-in.
  std::string store_warning() { return account_->sign_in_warning(); }

  HttpClient& client() { return client_; }

 private:
  // Runs an account call with the failures mapped to CliError.
  template <typename Call>
  auto guarded(Call call) -> decltype(call());
  KeptSignIn& kept_sign_in();

  const std::atomic<bool>& stop_;
  ServiceConfig config_;
  HttpClient client_;
  // The old API's endpoint and session.
  ServiceSession session_;
  std::unique_ptr<Account> account_;
};

}  // namespace pixhoard::cli
