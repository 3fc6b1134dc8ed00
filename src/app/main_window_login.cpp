// Login and the album list: both exchanges run on this thread when the user
// presses Login, and the window takes no input until they are done.

#include "app/main_window.h"
#include "app/modal.h"
#include "app/status_log.h"
#include "service/replies.h"
#include "ui_main_window.h"

void Tsmugmug_main::btn_loginClick() {
  const std::string login_reply = send_request(pixhoard::login_params(
      ui->edit_username->text().toStdString(), ui->edit_password->text().toStdString(),
      config_.api_key));
  ui->memo_output->setPlainText(QString::fromUtf8(login_reply));
  if (!pixhoard::reply_is_ok(login_reply)) {
    // The earlier session and its album list stay as they were.
    modal_.message(this,
                   QStringLiteral("Could not login. Please try again with different credentials."));
    return;
  }
  session_id = pixhoard::read_session_id(login_reply);
  ui->lst_albums->clear();
  album_ids.clear();

  const std::string albums_reply =
      send_request(pixhoard::albums_params(config_.api_key, session_id));
  ui->memo_output->setPlainText(QString::fromUtf8(albums_reply));
  if (!pixhoard::reply_is_ok(albums_reply)) {
    modal_.message(this, QStringLiteral("Failure response from smugmug fetching albumlist."));
    return;
  }
  // album_ids keeps the reply's order; the list box sorts its lines itself.
  for (const pixhoard::AlbumInfo& album : pixhoard::read_albums(albums_reply)) {
    album_ids.push_back(album.id);
    ui->lst_albums->addItem(QString::fromStdString(pixhoard::album_entry(album)));
  }
  qCInfo(lcStatus, "Albums listed: %zu", album_ids.size());
}
