// The backup overview, one click from the main window (the small button
// beside "Output directory"), and what it asks of the window.

#include <QListWidget>

#include "app/backup_overview.h"
#include "app/modal.h"
#include "app/overview_link.h"
#include "app/window_sign_in.h"
#include "ui_main_window.h"

void MainWindow::show_overview() {
  if (!overview_link_) overview_link_ = std::make_unique<OverviewLink>(*this);
  if (!overview_) overview_ = new BackupOverview(*overview_link_, modal_, this);
  overview_->show();
  overview_->raise();
  overview_->activateWindow();
}

QString MainWindow::OverviewLink::output_folder() const { return window_.ui_->edt_directory->text(); }

std::optional<RepairSignIn> MainWindow::OverviewLink::sign_in_for_repair() {
  // As Login does: the album list says which albums the service still holds.
  window_.on_login_clicked();
  // The list is read off the window's thread; the repair waits for it.
  window_.wait_for_listing();
  if (window_.album_ids_.empty()) return std::nullopt;
  RepairSignIn parts;
  try {
    parts.source = window_.job_image_source();
  } catch (const pixhoard::SignInNeeded& e) {
    window_.modal_.message(&window_, sign_in_again_text(e));
    return std::nullopt;
  }
  const pixhoard::ArchiveRunOptions options = window_.archive_options();
  parts.fetch.client = &window_.http_client_;
  for (const std::string& id : window_.album_ids_) {
    const auto ref = window_.album_refs_.find(id);
    if (ref != window_.album_refs_.end()) parts.fetch.listed.push_back(ref->second);
  }
  parts.fetch.account = options.account;
  parts.fetch.follow_service = options.follow_service;
  parts.fetch.transfers = window_.current_api() ? kCurrentApiTransfers : 1;
  parts.fetch.notice = options.notice;
  return parts;
}

void MainWindow::OverviewLink::signed_out() {
  window_.clear_albums();
  window_.show_signed_in_user(QString());
}

BackupOverview* MainWindow::overview() const { return overview_; }
