#pragma once
// The service's current API as the command line reaches it: the settings and
// --proxy, the sign-in kept between runs (the keyring, else a private file),
// and the account's failures turned into exit statuses with words to act on.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "net/http_client.h"
#include "service/image_source.h"
#include "service/service_config.h"
#include "service/v2/keyring_token_store.h"
#include "service/v2/v2_account.h"

namespace pixhoard::cli {

// What a user without a usable sign-in reads after the reason.
inline constexpr const char* kSignInHint = "Run 'pixhoard-cli login' first.";

class AccountLink {
 public:
  // Throws CliError(kUsage) for --no-ssl (the current API is HTTPS only) and
  // an unusable proxy, before the token store is chosen. `stop` gives up the
  // account's requests and rate-limit waits; it outlives the link.
  AccountLink(const CliOptions& options, const ServiceConfig& config,
              const std::atomic<bool>& stop);

  // The album list in the window's order. CliError(kNoService) without a
  // usable sign-in, on a refusal or when the service cannot be reached.
  std::vector<AlbumRef> albums();
  // A download job's source for `transfers` at once; its rate-limit waits
  // show on standard error.
  std::unique_ptr<ImageSource> image_source(int transfers);

  // The page where the user approves the program.
  std::string start_sign_in();
  // Trades the code for an access token and stores it.
  void finish_sign_in(const std::string& code);
  // Forgets the stored sign-in; false when none was stored.
  bool sign_out();

  // Where the sign-in is kept when no keyring answers: said once, at sign-in.
  const std::string& store_warning() const { return store_.warning; }
  HttpClient& client() { return client_; }

 private:
  // Runs an account call with the failures mapped to CliError.
  template <typename Call>
  auto guarded(Call call) -> decltype(call());

  const std::atomic<bool>& stop_;
  ServiceConfig config_;
  HttpClient client_;
  v2::ChosenTokenStore store_;
  v2::V2Account account_;
};

}  // namespace pixhoard::cli
