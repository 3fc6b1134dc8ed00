// A window that opens whatever the settings: what keeps them from reaching
// the service is said in words, on the status line and in a question that
// leads to Preferences, where it is mended.

#include "app/backup_overview.h"
#include "app/main_window.h"
#include "app/modal.h"
#include "app/status_log.h"
#include "ui_main_window.h"

void MainWindow::set_missing_setting(const QString& missing) {
  missing_setting_ = missing;
  if (missing.isEmpty()) return;
  ui_->lbl_album->setText(QStringLiteral("Settings needed: see Preferences."));
  qCWarning(lcStatus).noquote() << missing;
}

bool MainWindow::offer_to_mend() {
  if (missing_setting_.isEmpty()) return false;
  const bool mend = modal_.confirm(
      this, missing_setting_ +
                QStringLiteral("\n\nOpen Preferences now? What you save there is used from the "
                               "next start of Pixhoard."));
  if (mend) {
    show_overview();
    overview_->show_preferences();
  }
  return true;
}
