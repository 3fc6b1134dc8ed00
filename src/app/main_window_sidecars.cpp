// "Keep titles, captions and keywords": on the current API, which alone gives
// them, the check box takes the place of the SSL one (that API is SSL only).
// The choice is kept in the settings as soon as it is made.

#include "app/main_window.h"
#include "app/settings_store.h"
#include "ui_main_window.h"

namespace {
const QString kSidecars = QStringLiteral("sidecars");
const QString kOff = QStringLiteral("off");
}  // namespace

void MainWindow::show_sidecar_choice() {
  ui_->check_ssl->hide();
  ui_->check_sidecars->show();
  try {
    const SettingsKey key(settings_key_path, false);
    ui_->check_sidecars->setChecked(key.read_string(kSidecars) != kOff);
  } catch (const SettingsError&) {
    // A value that is not text: the default stands.
  }
  // After the stored choice is shown: from here on every change is the user's,
  // by mouse, keyboard or the accessibility bus.
  connect(ui_->check_sidecars, &QCheckBox::toggled, this, [this](bool checked) {
    try {
      SettingsKey key(settings_key_path, true);
      key.write_string(kSidecars, checked ? QStringLiteral("on") : kOff);
    } catch (const SettingsError&) {
      // Kept for this run only; the next start shows the default.
    }
  });
}

bool MainWindow::sidecars_chosen() const {
  return current_api() && ui_->check_sidecars->isChecked();
}
