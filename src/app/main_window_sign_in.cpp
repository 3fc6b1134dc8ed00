// Login on the current API: no password, but the service's own page. Without
// a stored token, Login opens that page in the browser, asks for the code it
// shows and keeps the token it is traded for; with one, Login lists the
// albums at once. Everything runs on this thread, as the old login does; a
// rate-limit wait keeps the window painted and says what it waits for.

#include <QCoreApplication>
#include <QUrl>

#include "app/main_window.h"
#include "app/modal.h"
#include "app/status_log.h"
#include "service/service_refusal.h"
#include "ui_main_window.h"

namespace {

QString text_of(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

void MainWindow::show_current_api_controls() {
  ui_->edit_password->setEnabled(false);
  ui_->edit_password->setToolTip(
      QStringLiteral("No password is needed: Login opens SmugMug's own page in your browser, where "
                     "you allow Pixhoard to read your albums."));
  ui_->check_ssl->setToolTip(QStringLiteral("SmugMug's current API is reached over SSL only."));
  show_sidecar_choice();
}

pixhoard::v2::V2Account& MainWindow::account() {
  if (!account_) {
    pixhoard::v2::ChosenTokenStore chosen = choose_token_store_();
    token_store_ = std::move(chosen.store);
    token_store_warning_ = std::move(chosen.warning);
    account_ = std::make_unique<pixhoard::v2::V2Account>(config_, http_client_, *token_store_);
    account_->request().on_status = [this](const std::string& text) { show_rate_limit_wait(text); };
    account_->request().while_waiting = [] {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
  }
  return *account_;
}

void MainWindow::show_rate_limit_wait(const std::string& text) {
  ui_->lbl_downloading->setText(QString::fromStdString(text));
  qCInfo(lcStatus).noquote() << ui_->lbl_downloading->text();
}

bool MainWindow::sign_in(pixhoard::v2::V2Account& account) {
  QUrl page;
  try {
    page = QUrl(QString::fromStdString(account.start_sign_in()), QUrl::StrictMode);
  } catch (const pixhoard::ServiceRefusal& e) {
    modal_.message(this, QStringLiteral("Could not start signing in: ") + text_of(e));
    return false;
  }
  // The dialog links the page too, for when no browser opens.
  modal_.open_url(page);
  const std::optional<QString> code = modal_.ask_sign_in_code(this, page);
  if (!code) return false;
  try {
    account.finish_sign_in(code->toStdString());
  } catch (const pixhoard::ServiceRefusal& e) {
    modal_.message(this, QStringLiteral("Could not sign in: ") + text_of(e));
    return false;
  }
  // Said once, when the token is first kept outside a keyring.
  if (!token_store_warning_.empty()) modal_.message(this, QString::fromStdString(token_store_warning_));
  qCInfo(lcStatus, "Signed in to the service");
  return true;
}

void MainWindow::log_in_to_current_api() {
  pixhoard::v2::V2Account& service = account();
  if (!service.has_token() && !sign_in(service)) return;

  // As with the old login: the earlier list goes before the new one is asked.
  clear_albums();
  std::vector<pixhoard::AlbumInfo> albums;
  try {
    try {
      albums = service.albums();
    } catch (const pixhoard::v2::SignInNeeded& e) {
      // The kept token is gone: sign in afresh at once, when the user agrees.
      if (!modal_.confirm(this, text_of(e) + QStringLiteral(" Sign in now?")) || !sign_in(service)) {
        return;
      }
      albums = service.albums();
    }
  } catch (const pixhoard::v2::SignInNeeded& e) {
    modal_.message(this, sign_in_again_text(e));
    return;
  } catch (const pixhoard::ServiceRefusal& e) {
    modal_.message(this, QStringLiteral("Could not list the albums: ") + text_of(e));
    return;
  }
  show_albums(albums);
}

QString MainWindow::sign_in_again_text(const pixhoard::v2::SignInNeeded& reason) {
  return text_of(reason) + QStringLiteral(" Press Login to sign in again.");
}

std::unique_ptr<pixhoard::ImageSource> MainWindow::job_image_source() {
  if (!current_api()) return session_.image_source();
  // The job's threads tell of a rate-limit wait; the label shows it from here.
  return account().image_source([this](const std::string& text) {
    QMetaObject::invokeMethod(
        this, [this, text] { show_rate_limit_wait(text); }, Qt::QueuedConnection);
  });
}
