/*
 * Serves an account's sign-in prompts from the window: the typed user name and password for a
 * login, or the browser and code dialog run on the window's thread through on_ui. Flags record
 * which step was reached, so refusal_text can word a refusal for that step.
 */
#include "app/window_sign_in.h"

#include <QUrl>

#include "app/modal.h"

QString sign_in_again_text(const pixhoard::SignInNeeded& reason) {
  return QString::fromUtf8(reason.what()) + QStringLiteral(" Press Login to sign in again.");
}

WindowSignIn::WindowSignIn(Modal& modal, QWidget* parent, QString user, QString password,
                           UiCall on_ui)
    : modal_(modal),
      parent_(parent),
      user_(std::move(user)),
      password_(std::move(password)),
      on_ui_(std::move(on_ui)) {}

pixhoard::Credentials WindowSignIn::credentials() {
  // Marks the password login as tried; refusal_text then blames the credentials.
  password_asked_ = true;
  return {user_.toStdString(), password_.toStdString()};
}

std::optional<std::string> WindowSignIn::approval_code(const std::string& url) {
  page_shown_ = true;
  const QUrl page(QString::fromStdString(url), QUrl::StrictMode);
  std::optional<QString> code;
  // on_ui_ returns only once the routine has run, so `code`, captured by reference, is set before
  // it is read below.
  on_ui_([&] {
    // The dialog links the page too, for when no browser opens.
    modal_.open_url(page);
    code = modal_.ask_sign_in_code(parent_, page);
  });
  // A cancelled dialog gives nothing and leaves approved() false.
  if (!code) return std::nullopt;
  approved_ = true;
  return code->toStdString();
}

QString WindowSignIn::refusal_text(const pixhoard::ServiceRefusal& refusal) const {
  // The password step wins: once credentials were handed out, any refusal is worded as a failed
  // login.
  if (password_asked_) {
    return QStringLiteral("Could not login. Please try again with different credentials.");
  }
  const QString reason = QString::fromUtf8(refusal.what());
  return page_shown_ ? QStringLiteral("Could not sign in: ") + reason
                     : QStringLiteral("Could not start signing in: ") + reason;
}
