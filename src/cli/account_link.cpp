/*
 * Joins the command line to the service account. The constructor checks --no-ssl, builds the HTTP
 * client, the session and the account, and sends rate-limit waits to standard error and to the
 * stop flag. Each public call runs through guarded, which puts the stop flag in scope and turns
 * the account's failures into CliError exit statuses. The destructor logs out after a login that
 * succeeded.
 */
#include "cli/account_link.h"

#include <cstdio>
#include <optional>

#include "cli/album_selection.h"
#include "cli/exit_status.h"
#include "cli/proxy_url.h"
#include "cli/service_link.h"
#include "service/account_factory.h"
#include "service/service_refusal.h"

namespace pixhoard::cli {
namespace {

// The old API's plain endpoint has no counterpart: refuse before anything
// else happens, the keyring's probe included.
const ServiceConfig& https_only(const CliOptions& options, const ServiceConfig& config) {
  // This is called from the constructor's member list before client_ and session_ are built, so
  // the refusal comes before either exists.
  if (options.no_ssl && config.api == ApiVersion::V2) {
    throw usage_error("--no-ssl is for the 1.1.1 API only: PIXHOARD_API=2 speaks HTTPS only");
  }
  return config;
}

// A rate-limit wait, from any thread: one call, one whole line.
void print_status(const std::string& text) {
  std::fprintf(stderr, "pixhoard-cli: %s\n", one_line(text).c_str());
}

}  // namespace

AccountLink::AccountLink(const CliOptions& options, const ServiceConfig& config,
                         const std::atomic<bool>& stop)
    : stop_(stop),
      config_(https_only(options, config)),
      client_(HttpClient::Options{config_.ca_file, config_.limits}),
      session_(config_, client_) {
  // The proxy is set on the client before the account is made from it.
  if (options.proxy) client_.set_proxy_settings(parse_proxy_url(*options.proxy));
  account_ = make_account(config_, client_, session_);
  // Only an account that uses a password moves to the plain endpoint and prints the warning.
  if (account_->uses_password() && options.no_ssl) {
    session_.use_plain_endpoint();
    std::fprintf(stderr, "%s\n", kPlainEndpointWarning);
  }
  account_->set_lists_at_once(options.transfers);
  WaitHooks hooks;
  hooks.on_status = print_status;
  hooks.stop = &stop_;
  account_->set_wait_hooks(std::move(hooks));
}

AccountLink::~AccountLink() {
  // Without a successful login, no logout request is sent.
  if (!account_->logged_in()) return;
  // A run stopped by a signal still logs out (a second signal ends that); a
  // first signal during the logout of a run that ended by itself gives it up.
  std::optional<StopScope> scope;
  if (!stop_.load()) scope.emplace(stop_);
  try {
    account_->log_out();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pixhoard-cli: logout failed: %s\n", one_line(e.what()).c_str());
  }
}

template <typename Call>
auto AccountLink::guarded(Call call) -> decltype(call()) {
  // Also reaches the request in flight, deep in the account's code.
  const StopScope scope(stop_);
  try {
    return call();
  } catch (const SignInRefused& e) {
    throw CliError(kSignInRefused, one_line(e.what()) + " " + kSignInAgainHint);
  } catch (const SignInNeeded& e) {
    throw CliError(kNoService, one_line(e.what()) + " " + kSignInHint);
  } catch (const SignInStoreError& e) {
    throw CliError(kUsage, one_line(e.what()));
  } catch (const ServiceRefusal& e) {
    throw CliError(kNoService, one_line(e.what()));
  } catch (const HttpError& e) {
    // A request cut off by the stop flag comes out as HttpError; with the flag set, it is told as
    // an interruption rather than as an unreachable service.
    if (stop_.load()) throw CliError(kInterrupted, "stopped");
    throw CliError(kNoService, "cannot reach the service: " + one_line(e.what()));
  }
}

std::vector<AlbumRef> AccountLink::sign_in(SignInPrompt& prompt) {
  return guarded([this, &prompt] {
    account_->sign_in(prompt);
    std::vector<AlbumRef> albums = window_order(account_->albums());
    // Each incomplete list is told here, once, before the albums are returned.
    for (const IncompleteList& list : account_->incomplete_lists()) {
      std::fprintf(stderr, "pixhoard-cli: %s\n", list.text().c_str());
    }
    return albums;
  });
}

std::string AccountLink::signed_in_text() {
  if (account_->uses_password()) return {};
  return guarded([this] { return "Signed in as " + one_line(account_->user_name()) + "."; });
}

std::string AccountLink::user_name() {
  return guarded([this] { return account_->user_name(); });
}

std::unique_ptr<ImageSource> AccountLink::image_source(int transfers) {
  return guarded(
      [this, transfers] { return account_->image_source(print_status, transfers); });
}

KeptSignIn& AccountLink::kept_sign_in() {
  KeptSignIn* kept = account_->kept_sign_in();
  // A null kept sign-in is a programming error, not the user's; guarded maps no logic_error, so it
  // passes through unchanged.
  if (kept == nullptr) throw std::logic_error("a kept sign-in on the 1.1.1 API");
  return *kept;
}

std::string AccountLink::start_sign_in() {
  return guarded([this] { return kept_sign_in().start_sign_in(); });
}

void AccountLink::finish_sign_in(const std::string& code) {
  guarded([this, &code] { kept_sign_in().finish_sign_in(code); });
}

bool AccountLink::sign_out() {
  return guarded([this] {
    KeptSignIn& kept = kept_sign_in();
    // When nothing is stored, the call returns false without asking the store to sign out.
    if (!kept.has_sign_in()) return false;
    kept.sign_out();
    return true;
  });
}

}  // namespace pixhoard::cli
