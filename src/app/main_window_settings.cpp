// The two per-user settings: the account's user name and the output folder.
// The current API's account is the signed-in one, which the service names:
// the saved user name (the old API's) is neither shown nor changed then.

#include "app/main_window.h"
#include "app/settings_store.h"
#include "ui_main_window.h"

namespace {
const QString kUsername = QStringLiteral("username");
const QString kDirectory = QStringLiteral("directory");
}  // namespace

void MainWindow::load_settings() {
  {
    // Whether the key could be opened is not asked: a key that isn't open reads empty.
    const SettingsKey key(settings_key_path, true);
    if (account_->uses_password()) ui_->edit_username->setText(key.read_string(kUsername));
    ui_->edt_directory->setText(key.read_string(kDirectory));
  }
  // A stored folder of two characters or more is kept even if it is gone:
  // Fetch checks that the folder exists.
  if (ui_->edt_directory->text().size() < 2) ui_->edt_directory->setText(documents_folder());
}

void MainWindow::save_settings() {
  if (!account_->uses_password()) {
    SettingsKey key(settings_key_path, true);
    key.write_string(kDirectory, ui_->edt_directory->text());
    return;
  }
  // A user name this short is no e-mail address; nothing is worth keeping.
  if (ui_->edit_username->text().size() < 5) return;
  SettingsKey key(settings_key_path, true);
  key.write_string(kUsername, ui_->edit_username->text());
  key.write_string(kDirectory, ui_->edt_directory->text());
}
