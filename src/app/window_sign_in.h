#pragma once
// What the account asks of the window's user while it signs in: the user
// name and password fields for a login, or for the service's own page the
// browser and the code dialog; and the words for a refused sign-in. The
// sign-in may run on a thread of its own: the dialog and the browser are
// reached through `on_ui`, which runs them on the window's thread.

#include <QString>
#include <functional>

#include "service/account.h"
#include "service/service_refusal.h"

class Modal;
class QWidget;

// The reason no usable sign-in is kept, and what to do about it.
QString sign_in_again_text(const pixhoard::SignInNeeded& reason);

class WindowSignIn : public pixhoard::SignInPrompt {
 public:
  // Runs a routine on the window's thread and returns once it has run.
  using UiCall = std::function<void(const std::function<void()>&)>;

  WindowSignIn(Modal& modal, QWidget* parent, QString user, QString password, UiCall on_ui);

  pixhoard::Credentials credentials() override;
  std::optional<std::string> approval_code(const std::string& url) override;

  // Whether the user approved the program on the service's page.
  bool approved() const { return approved_; }
  // The message for a sign-in the service refused, worded for the step it
  // refused.
  QString refusal_text(const pixhoard::ServiceRefusal& refusal) const;

 private:
  Modal& modal_;
  QWidget* parent_;
  QString user_;
  QString password_;
  UiCall on_ui_;
  bool password_asked_ = false;
  bool page_shown_ = false;
  bool approved_ = false;
};
