// The folder chooser and the About button.

#include <QDir>
#include <stdexcept>

#include "app/about_window.h"
#include "app/main_window.h"
#include "app/modal.h"
#include "ui_main_window.h"

void Tsmugmug_main::btn_directoryClick() {
  const std::optional<QString> chosen = modal_.choose_directory(this, ui->edt_directory->text());
  if (!chosen) return;
  if (chosen->isEmpty()) throw std::runtime_error("Unable to create directory");
  // A folder that can't be made is not reported here: Fetch finds it missing.
  QDir().mkpath(*chosen);
  ui->edt_directory->setText(*chosen);
}

void Tsmugmug_main::set_about_window(Tfrm_about* about) { frm_about = about; }

void Tsmugmug_main::btn_aboutClick() {
  if (frm_about) frm_about->exec();
}
