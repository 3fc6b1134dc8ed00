#pragma once
// The user's account on the service's current API, as a front end uses it: the
// sign-in, the access token kept between runs, the album list, and an image
// source of its own for each download job.
//
// Threading: the account's own calls run on one thread at a time. A job's
// image source copies the token and shares nothing with the account but the
// HTTP client, which serves any thread.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/account.h"
#include "service/album_info.h"
#include "service/image_source.h"
#include "service/service_config.h"
#include "service/service_refusal.h"
#include "service/v2/keyring_token_store.h"
#include "service/v2/lazy_token_store.h"
#include "service/v2/oauth1_signer.h"
#include "service/v2/token_store.h"
#include "service/v2/v2_request.h"
#include "service/v2/v2_sign_in.h"

namespace pixhoard {
class HttpClient;
}

namespace pixhoard::v2 {

using pixhoard::SignInNeeded;
using pixhoard::SignInRefused;

class V2Account : public Account, public KeptSignIn {
 public:
  // `client` and `store` outlive the account; every request goes out over
  // HTTPS whatever the client's transport for the old API is.
  V2Account(const ServiceConfig& config, HttpClient& client, TokenStore& store);
  // The same with a store of its own, chosen by `choose_store` at its first
  // use; its warning is the account's sign_in_warning().
  V2Account(const ServiceConfig& config, HttpClient& client,
            std::function<ChosenTokenStore()> choose_store);

  bool uses_password() const override { return false; }
  // The kept sign-in, else start_sign_in, the prompt's code, finish_sign_in.
  // SignInNeeded, asking nothing of the service, when the prompt cannot
  // approve now.
  bool sign_in(SignInPrompt& prompt) override;
  // The NickName the latest album list named, else asked of !authuser.
  // SignInNeeded without a usable token.
  std::string user_name() override;
  // The sign-in is kept between runs: there is no session to end.
  bool logged_in() const override { return false; }
  void log_out() override {}
  std::string sign_in_warning() override;
  void set_wait_hooks(WaitHooks hooks) override;

  // Whether a token is stored for the application's key. TokenStoreError when
  // the store cannot be read.
  bool has_token();
  KeptSignIn* kept_sign_in() override { return this; }
  bool has_sign_in() override { return has_token(); }

  // The first step of a sign-in: the page where the user approves the program.
  std::string start_sign_in() override;
  // Trades the code that page showed for an access token and stores it. The
  // service's refusal (a wrong or stale code) is a ServiceRefusal in words.
  void finish_sign_in(const std::string& code) override;
  // Forgets the stored token; nothing to do when none is stored.
  void sign_out() override;

  // The signed-in user's albums, sorted as the album list shows them.
  // SignInNeeded without a usable token; ServiceRefusal, HttpError otherwise.
  std::vector<AlbumInfo> albums(const AlbumListProgress& progress = {}) override;
  std::vector<IncompleteList> incomplete_lists() const override { return incomplete_; }
  void set_lists_at_once(int requests) override { lists_at_once_ = std::max(1, requests); }

  // A source for one download job, signed with the token stored now. Its
  // rate-limit waits are told to `on_status` (from the job's threads); its
  // requests keep to one pace for `transfers` at once, and a long album's
  // image list is read that many pages at once. SignInNeeded without a token.
  std::unique_ptr<ImageSource> image_source(
      std::function<void(const std::string&)> on_status = {}, int transfers = 1) override;

  // The account's own requests: set on_status (rate-limit waits) and
  // while_waiting here.
  V2Request& request() { return request_; }
  const ServiceConfig& config() const { return config_; }

 private:
  // Signs with the stored token; SignInNeeded without one.
  OAuth1Signer stored_signer();
  // The stored token is of no further use.
  void forget_token();

  const ServiceConfig config_;
  HttpClient& client_;
  std::unique_ptr<LazyTokenStore> own_store_;
  TokenStore& store_;
  std::string user_name_;
  std::vector<IncompleteList> incomplete_;
  int lists_at_once_ = 1;
  V2Request request_;
  std::unique_ptr<V2SignIn> sign_in_;
};

// Where the token file lies when no keyring answers: beside the settings,
// "<config folder>/Pixhoard/access-token".
std::string default_token_file();

// Whether a refusal says the service no longer accepts the access token
// (as opposed to the application's key, the clock or the code).
bool token_refused(const ServiceRefusal& refusal);

}  // namespace pixhoard::v2
