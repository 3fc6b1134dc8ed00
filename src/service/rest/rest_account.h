#pragma once
// The account over the old REST API: a login with the password at every run,
// through the service session, which keeps the endpoint and the session ID.

#include <string>

#include "service/account.h"

namespace pixhoard {

class ServiceSession;

class RestAccount : public Account {
 public:
  // `session` outlives the account; the front end may go on using it for
  // what is the old API's alone (the endpoint switch, the raw replies).
  explicit RestAccount(ServiceSession& session) : session_(session) {}

  bool uses_password() const override { return true; }
  // The login exchange alone; SessionRefusal (step Login) keeps the earlier
  // session and user name.
  bool sign_in(SignInPrompt& prompt) override;
  // SessionRefusal (step AlbumList) when refused. The list is one reply, so
  // `progress` hears of it once, whole.
  std::vector<AlbumInfo> albums(const AlbumListProgress& progress = {}) override;
  std::string user_name() override { return user_; }
  std::unique_ptr<ImageSource> image_source(std::function<void(const std::string&)> on_status,
                                            int transfers) override;
  bool logged_in() const override;
  void log_out() override;
  // The old API never asks to slow down.
  void set_wait_hooks(WaitHooks) override {}

 private:
  ServiceSession& session_;
  std::string user_;
};

}  // namespace pixhoard
