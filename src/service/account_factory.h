#pragma once
// The one place that chooses the protocol: both front ends make their
// account here from the service settings, and never name a protocol's
// account themselves.

#include <functional>
#include <memory>

#include "service/account.h"
#include "service/service_config.h"

namespace pixhoard {

class HttpClient;
class ServiceSession;
namespace v2 {
struct ChosenTokenStore;
}

// Where a kept sign-in lives, chosen at its first use (choosing may wait for
// the keyring to answer); empty: the keyring where one answers, else the
// private file beside the settings.
using SignInStoreChooser = std::function<v2::ChosenTokenStore()>;

// The account for `config.api`. `client`, `session` (the old API's
// endpoint, which the window's SSL box switches) and `choose_store` outlive
// it; `choose_store` is read at the sign-in store's first use, and null or
// empty means the default.
std::unique_ptr<Account> make_account(const ServiceConfig& config, HttpClient& client,
                                      ServiceSession& session,
                                      const SignInStoreChooser* choose_store = nullptr);

}  // namespace pixhoard
