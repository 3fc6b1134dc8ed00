// The folder chooser and the About button.

#include <QDir>
#include <stdexcept>

#include "app/about_window.h"
#include "app/main_window.h"
#include "app/modal.h"
#include "ui_main_window.h"

void MainWindow::choose_directory() {
  const std::optional<QString> chosen = modal_.choose_directory(this, ui_->edt_directory->text());
  if (!chosen) return;
  if (chosen->isEmpty()) throw std::runtime_error("Unable to create directory");
  // A folder that can't be made is not reported here: Fetch finds it missing.
  QDir().mkpath(*chosen);
  ui_->edt_directory->setText(*chosen);
}

void MainWindow::set_about_window(AboutWindow* about) { about_window_ = about; }

void MainWindow::show_about() {
  if (about_window_) about_window_->exec();
}
