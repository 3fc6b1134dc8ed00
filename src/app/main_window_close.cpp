// The close sequence: log out when a session exists, then keep the settings.
// An error in a step keeps the window open, so the next close runs the whole
// sequence again; a step that fails once more then asks whether to close
// anyway, so that offline, or with settings that cannot be written, the
// window can still be closed.

#include <QCloseEvent>

#include "app/error_report.h"
#include "app/main_window.h"
#include "app/modal.h"
#include "app/status_log.h"
#include "ui_main_window.h"

void MainWindow::log_out_at_close() {
  if (!account_->logged_in()) return;
  try {
    account_->log_out();
  } catch (const pixhoard::ServiceRefusal&) {
    // The service answered: told, and the close goes on.
    modal_.message(this, QStringLiteral("Could not logout !"));
    return;
  }
  modal_.message(this, QStringLiteral("Logged out of your smugmug account"));
}

bool MainWindow::run_close_step(CloseStep step, void (MainWindow::*run)(),
                                   bool& closing_anyway) {
  bool& failed_before =
      step == CloseStep::Logout ? logout_failed_before_ : settings_failed_before_;
  try {
    (this->*run)();
    failed_before = false;
    return true;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    const bool ask = failed_before || closing_anyway;
    failed_before = true;
    if (!ask) {
      show_error(modal_, this, error);
      return false;
    }
    // The question says which step failed; the details are the ones shown at
    // the first failure, or the user has already chosen to go.
    qCInfo(lcStatus).noquote() << "Close step failed:" << error_text(error);
    closing_anyway = modal_.confirm(
        this, step == CloseStep::Logout
                  ? QStringLiteral("Could not log out. Close Pixhoard anyway?")
                  : QStringLiteral("Could not save the settings. Close Pixhoard anyway?"));
    return closing_anyway;
  }
}

bool MainWindow::run_close_sequence() {
  // The worker uses the client, the session and the lists; none of them may
  // go, nor may the logout share the client, while it still runs; nor while
  // the sign-in or the album list is read.
  wait_for_listing_to_end();
  wait_for_download_to_end();
  bool closing_anyway = false;
  return run_close_step(CloseStep::Logout, &MainWindow::log_out_at_close, closing_anyway) &&
         run_close_step(CloseStep::Settings, &MainWindow::save_settings, closing_anyway);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  try {
    if (!run_close_sequence()) {
      event->ignore();
      return;
    }
  } catch (...) {
    show_error(modal_, this, std::current_exception());
    event->ignore();
    return;
  }
  // A window shown again later starts its closes afresh.
  logout_failed_before_ = false;
  settings_failed_before_ = false;
  event->accept();
}
