/*
 * Picks the account class from the configured API: the old REST API gets a RestAccount over the
 * session, and any other API gets a V2Account.
 */
#include "service/account_factory.h"

#include "service/rest/rest_account.h"
#include "service/v2/keyring_token_store.h"
#include "service/v2/v2_account.h"

namespace pixhoard {

std::unique_ptr<Account> make_account(const ServiceConfig& config, HttpClient& client,
                                      ServiceSession& session,
                                      const SignInStoreChooser* choose_store) {
  if (config.api == ApiVersion::Rest1_1_1) return std::make_unique<RestAccount>(session);
  // The lambda holds only the pointer, so the caller's chooser must outlive the account; a set,
  // non-empty chooser wins, else v2::choose_token_store on the default token file decides.
  return std::make_unique<v2::V2Account>(config, client, [choose_store] {
    if (choose_store != nullptr && *choose_store) return (*choose_store)();
    return v2::choose_token_store(v2::default_token_file());
  });
}

}  // namespace pixhoard
