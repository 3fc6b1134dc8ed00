#pragma once
// The user's account with the service, whichever protocol reaches it: the
// sign-in, the album list, an image source for each download job, the logout
// and the name of whoever is signed in. A front end holds one and asks it
// nothing about the protocol behind it.
//
// Errors: the service's refusals are ServiceRefusal (on the old API a
// SessionRefusal, which names the exchange), transport failures HttpError, a
// sign-in the current API no longer has SignInNeeded.
//
// Threading: the account's own calls run on one thread at a time. A job's
// image source copies what it needs and shares nothing with the account but
// the HTTP client, which serves any thread.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/album_info.h"
#include "service/incomplete_list.h"
#include "service/image_source.h"
#include "service/kept_sign_in.h"

namespace pixhoard {

// The user has to sign in (again): no sign-in is kept, or the service no
// longer accepts the kept one, which is then forgotten. what() says which.
class SignInNeeded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The service no longer accepts the kept sign-in (revoked, expired): it has
// been forgotten, so the same refusal never comes twice.
class SignInRefused : public SignInNeeded {
 public:
  using SignInNeeded::SignInNeeded;
};

// A user name and its password. The password is overwritten before its
// memory is freed, so no copy of the secret lingers once the login is done.
struct Credentials {
  Credentials() = default;
  Credentials(std::string user_, std::string password_)
      : user(std::move(user_)), password(std::move(password_)) {}
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  Credentials(Credentials&&) = default;
  Credentials& operator=(Credentials&& other) noexcept;
  ~Credentials();

  std::string user;
  std::string password;
};

// Overwrites the text before it is freed.
void wipe(std::string& secret);

// What an account asks of the user while it signs in; each front end answers
// in its own way (fields and dialogs, options and the terminal).
class SignInPrompt {
 public:
  virtual ~SignInPrompt() = default;

  // A login with a password (the old API, at every run): whose and which.
  virtual Credentials credentials() = 0;

  // A sign-in kept between runs (the current API) when none is kept yet:
  // whether the user can approve the program now. When not, the sign-in ends
  // with SignInNeeded before anything is asked of the service.
  virtual bool can_approve() { return true; }
  // The code the approval page at `url` shows once the user has approved the
  // program; nothing when the user gave up.
  virtual std::optional<std::string> approval_code(const std::string& url) = 0;
};

// How far a reading of the album list has got: the albums read so far and,
// when the service has said, how many the list holds. Called on the listing
// thread, after each page, never for items already told.
using AlbumListProgress =
    std::function<void(std::size_t listed, std::optional<std::size_t> total)>;

// How the account's own requests (sign-in, album list) wait when the service
// asks them to slow down; a job's image source is told its own.
struct WaitHooks {
  // The wait in words, with the time left.
  std::function<void(const std::string&)> on_status;
  // Called now and then during a wait, on the waiting thread.
  std::function<void()> while_waiting;
  // Both are called from the listing's reading threads too when set_lists_at_once()
  // is above 1.
  // Ends a wait early; outlives the account.
  const std::atomic<bool>* stop = nullptr;
};

class Account {
 public:
  virtual ~Account() = default;

  // Whether signing in asks for a password at every run (the old API). The
  // current API signs in once through the service's own page instead and
  // keeps the sign-in between runs; the program never sees a password.
  virtual bool uses_password() const = 0;

  // Makes a sign-in be in force: the old API logs in with the prompt's
  // credentials (a refusal keeps the earlier session); the current API uses
  // the kept sign-in, or without one asks the prompt for the approval page's
  // code and keeps the sign-in it is traded for. False when the user gave up.
  virtual bool sign_in(SignInPrompt& prompt) = 0;

  // The signed-in user's albums, in the service's order (old API) or sorted
  // as the album list shows them (current API). `progress`, when set, is told
  // how far the list has got as its pages come in.
  virtual std::vector<AlbumInfo> albums(const AlbumListProgress& progress = {}) = 0;
  // The lists the latest albums() found incomplete, each named with why. The
  // albums it returned are then those it could read whole, and none of the
  // archive's albums is gone for lacking from them. Empty when all were whole.
  virtual std::vector<IncompleteList> incomplete_lists() const { return {}; }
  // albums() reads this many of the album list's pages and folders' listings
  // at once (the job's number of transfers); 1 by default.
  virtual void set_lists_at_once(int requests) { (void)requests; }

  // Whoever is signed in: the user name that logged in (old API), the
  // account's nickname as the service names it (current API; asked of the
  // service when the album list has not told it yet). Empty when nobody is.
  virtual std::string user_name() = 0;

  // A source for one download job, with the sign-in in force now. Its
  // rate-limit waits are told to `on_status`, from the job's threads; its
  // requests keep to one pace for `transfers` at once.
  virtual std::unique_ptr<ImageSource> image_source(
      std::function<void(const std::string&)> on_status = {}, int transfers = 1) = 0;

  // Whether this run has a session for log_out to end.
  virtual bool logged_in() const = 0;
  // Ends this run's session: the old API's logout when logged in (a refusal
  // or a transport failure keeps the session for a retry). The current API's
  // sign-in is kept between runs, so nothing is sent.
  virtual void log_out() = 0;

  // Said once to the user after a new sign-in was kept, when where it is kept
  // matters to them (a private file where no keyring answers); else empty.
  virtual std::string sign_in_warning() { return {}; }

  // How the account's own requests wait for a rate limit.
  virtual void set_wait_hooks(WaitHooks hooks) = 0;

  // The sign-in kept between runs; null where a password signs in at every run.
  virtual KeptSignIn* kept_sign_in() { return nullptr; }
};

}  // namespace pixhoard
