// The current API's part of the window: no password, but the service's own
// page (see WindowSignIn); a rate-limit wait says what it waits for.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "app/main_window.h"
#include "app/status_log.h"
#include "ui_main_window.h"

void MainWindow::show_current_api_controls() {
  ui_->edit_password->setEnabled(false);
  ui_->edit_password->setToolTip(
      QStringLiteral("No password is needed: Login opens SmugMug's own page in your browser, where "
                     "you allow Pixhoard to read your albums."));
  ui_->check_ssl->setToolTip(QStringLiteral("SmugMug's current API is reached over SSL only."));
  // Whoever signs in on the service's page: shown after Login, never typed.
  ui_->edit_username->setReadOnly(true);
  ui_->edit_username->setPlaceholderText(QStringLiteral("Press Login to sign in"));
  ui_->edit_username->setToolTip(
      QStringLiteral("The SmugMug account Pixhoard is signed in to, as the service names it."));
  show_sidecar_choice();
}

void MainWindow::show_signed_in_user(const QString& name) {
  if (account_->uses_password()) return;
  ui_->edit_username->setText(name);
}

std::unique_ptr<pixhoard::Account> MainWindow::make_account() {
  // The store is chosen at the first Login: choosing may wait for the keyring to answer.
  auto account = pixhoard::make_account(config_, http_client_, session_, &choose_token_store_);
  if (account->uses_password()) return account;
  // The album list's pages and folders are read as many at once as a download's transfers.
  account->set_lists_at_once(kCurrentApiTransfers);
  // The sign-in and the list wait on the listing worker; a wait on this
  // thread keeps the window painted.
  pixhoard::WaitHooks hooks;
  hooks.on_status = [this](const std::string& text) {
    QMetaObject::invokeMethod(this, [this, text] { show_rate_limit_wait(text); });
  };
  hooks.while_waiting = [this] {
    if (QThread::currentThread() == thread()) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  };
  account->set_wait_hooks(std::move(hooks));
  return account;
}

void MainWindow::show_rate_limit_wait(const std::string& text) {
  ui_->lbl_downloading->setText(QString::fromStdString(text));
  qCInfo(lcStatus).noquote() << ui_->lbl_downloading->text();
}

std::unique_ptr<pixhoard::ImageSource> MainWindow::job_image_source() {
  // The job's threads tell of a rate-limit wait; the label shows it from here.
  // As many transfers as the job runs: they share one pace, and a long
  // album's pages are read that many at once.
  return account_->image_source(
      [this](const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { show_rate_limit_wait(text); }, Qt::QueuedConnection);
      },
      current_api() ? kCurrentApiTransfers : 1);
}
