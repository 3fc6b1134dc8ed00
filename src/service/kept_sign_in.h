#pragma once
// A sign-in kept between runs (the current API): made once on the service's
// own page, where the user approves the program, and forgotten on request.
// A front end reaches it through Account::kept_sign_in(), never through the
// protocol's own account.

#include <stdexcept>
#include <string>

namespace pixhoard {

// Where a sign-in or the application's secret is kept cannot be read or
// written; what() says why, for the user.
class SignInStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KeptSignIn {
 public:
  virtual ~KeptSignIn() = default;

  // Whether a sign-in is kept for the application's key; throws when its
  // store cannot be read.
  virtual bool has_sign_in() = 0;
  // The page where the user approves the program.
  virtual std::string start_sign_in() = 0;
  // Trades the code that page showed for the sign-in and keeps it.
  virtual void finish_sign_in(const std::string& code) = 0;
  // Forgets the kept sign-in; nothing to do when none is kept.
  virtual void sign_out() = 0;
};

}  // namespace pixhoard
