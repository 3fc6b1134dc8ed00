// The close sequence: log out when a session exists, then keep the settings.
// Nothing is caught on the way: an error shows the error box and the window
// stays open, so the next close runs the whole sequence again.

#include <QCloseEvent>

#include "app/error_report.h"
#include "app/main_window.h"
#include "app/modal.h"
#include "service/replies.h"
#include "ui_main_window.h"

void Tsmugmug_main::FormClose() {
  // The worker uses the client, the session and the lists; none of them may
  // go, nor may the logout share the client, while it still runs.
  wait_for_download_to_end();
  if (session_id.size() > 3) {
    const std::string reply = send_request(pixhoard::logout_params(session_id, config_.api_key));
    ui->memo_output->setPlainText(QString::fromUtf8(reply));
    modal_.message(this, pixhoard::reply_is_ok(reply)
                             ? QStringLiteral("Logged out of your smugmug account")
                             : QStringLiteral("Could not logout !"));
  }
  save_settings();
}

void Tsmugmug_main::closeEvent(QCloseEvent* event) {
  try {
    FormClose();
    event->accept();
  } catch (...) {
    show_error(modal_, this, std::current_exception());
    event->ignore();
  }
}
