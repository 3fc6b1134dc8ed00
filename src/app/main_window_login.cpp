// Login and the album list: both exchanges run on this thread when the user
// presses Login, and the window takes no input until they are done. Errors of
// the client rise to the handler's guard and show in the error box.

#include "app/main_window.h"
#include "app/modal.h"
#include "app/status_log.h"
#include "ui_main_window.h"

void MainWindow::on_login_clicked() {
  if (current_api()) {
    log_in_to_current_api();
    return;
  }
  try {
    session_.authenticate(ui_->edit_username->text().toStdString(),
                          ui_->edit_password->text().toStdString());
  } catch (const pixhoard::ServiceRefusal&) {
    // The earlier session and its album list stay as they were.
    modal_.message(this,
                   QStringLiteral("Could not login. Please try again with different credentials."));
    return;
  }
  // A new session: the earlier list goes before its album list is asked, so
  // the list stays empty when that fails.
  clear_albums();

  std::vector<pixhoard::AlbumInfo> albums;
  try {
    albums = session_.albums();
  } catch (const pixhoard::ServiceRefusal&) {
    modal_.message(this, QStringLiteral("Failure response from smugmug fetching albumlist."));
    return;
  }
  show_albums(albums);
}

void MainWindow::clear_albums() {
  ui_->lst_albums->clear();
  album_ids_.clear();
}

void MainWindow::show_albums(const std::vector<pixhoard::AlbumInfo>& albums) {
  // album_ids_ keeps the reply's order; the list box sorts its lines itself.
  for (const pixhoard::AlbumInfo& album : albums) {
    album_ids_.push_back(album.id);
    ui_->lst_albums->addItem(QString::fromStdString(pixhoard::album_entry(album)));
  }
  qCInfo(lcStatus, "Albums listed: %zu", album_ids_.size());
}
