#include "cli/account_link.h"

#include <cstdio>
#include <map>

#include "cli/album_selection.h"
#include "cli/exit_status.h"
#include "cli/proxy_url.h"
#include "cli/service_link.h"
#include "service/service_refusal.h"

namespace pixhoard::cli {
namespace {

// The old API's plain endpoint has no counterpart: refuse before anything
// else happens, the keyring's probe included.
const ServiceConfig& https_only(const CliOptions& options, const ServiceConfig& config) {
  if (options.no_ssl) {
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
      store_(v2::choose_token_store(v2::default_token_file())),
      account_(config_, client_, *store_.store) {
  if (options.proxy) client_.set_proxy_settings(parse_proxy_url(*options.proxy));
  account_.request().on_status = print_status;
  account_.request().stop = &stop_;
}

template <typename Call>
auto AccountLink::guarded(Call call) -> decltype(call()) {
  // Also reaches the request in flight, deep in the account's code.
  const StopScope scope(stop_);
  try {
    return call();
  } catch (const v2::SignInNeeded& e) {
    throw CliError(kNoService, one_line(e.what()) + " " + kSignInHint);
  } catch (const v2::TokenStoreError& e) {
    throw CliError(kUsage, one_line(e.what()));
  } catch (const ServiceRefusal& e) {
    throw CliError(kNoService, one_line(e.what()));
  } catch (const HttpError& e) {
    if (stop_.load()) throw CliError(kInterrupted, "stopped");
    throw CliError(kNoService, "cannot reach the service: " + one_line(e.what()));
  }
}

std::vector<AlbumRef> AccountLink::albums() {
  return guarded([this] {
    const std::vector<AlbumInfo> albums = account_.albums();
    std::map<std::string, std::string> names;
    for (const AlbumInfo& album : albums) names[album.id] = album.title;
    std::vector<AlbumRef> refs = window_order(albums);
    // A failure is named by the album's name as its owner knows it.
    for (AlbumRef& ref : refs) ref.name = names[ref.id];
    return refs;
  });
}

std::unique_ptr<ImageSource> AccountLink::image_source(int transfers) {
  return guarded([this, transfers] { return account_.image_source(print_status, transfers); });
}

std::string AccountLink::start_sign_in() {
  return guarded([this] { return account_.start_sign_in(); });
}

void AccountLink::finish_sign_in(const std::string& code) {
  guarded([this, &code] { account_.finish_sign_in(code); });
}

bool AccountLink::sign_out() {
  return guarded([this] {
    if (!account_.has_token()) return false;
    account_.sign_out();
    return true;
  });
}

}  // namespace pixhoard::cli
