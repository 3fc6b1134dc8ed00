// Login and the album list: both run on this thread when the user presses
// Login, and the window takes no input until they are done. The account asks
// for what its protocol needs (the fields' password, or the service's page and
// its code); errors of the client rise to the handler's guard and show in the
// error box.

#include "app/main_window.h"
#include "app/modal.h"
#include "app/status_log.h"
#include "app/window_sign_in.h"
#include "download/album_folder.h"
#include "service/service_refusal.h"
#include "ui_main_window.h"

namespace {

QString text_of(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

bool MainWindow::sign_in() {
  WindowSignIn prompt(modal_, this, ui_->edit_username->text(), ui_->edit_password->text());
  try {
    if (!account_->sign_in(prompt)) return false;
  } catch (const pixhoard::ServiceRefusal& e) {
    // The earlier session and its album list stay as they were.
    modal_.message(this, prompt.refusal_text(e));
    return false;
  }
  if (prompt.approved()) {
    // Said once, when the sign-in is first kept outside a keyring.
    const std::string warning = account_->sign_in_warning();
    if (!warning.empty()) modal_.message(this, QString::fromStdString(warning));
    qCInfo(lcStatus, "Signed in to the service");
  }
  return true;
}

void MainWindow::on_login_clicked() {
  if (!sign_in()) return;
  // A new sign-in: the earlier list goes before its album list is asked, so
  // the list stays empty when that fails.
  clear_albums();
  show_signed_in_user(false);

  std::vector<pixhoard::AlbumInfo> albums;
  try {
    try {
      albums = account_->albums();
    } catch (const pixhoard::SignInNeeded& e) {
      // The kept sign-in is gone: sign in afresh at once, when the user agrees.
      if (!modal_.confirm(this, text_of(e) + QStringLiteral(" Sign in now?")) || !sign_in()) {
        return;
      }
      albums = account_->albums();
    }
  } catch (const pixhoard::SignInNeeded& e) {
    modal_.message(this, sign_in_again_text(e));
    return;
  } catch (const pixhoard::ServiceRefusal& e) {
    modal_.message(this, account_->uses_password()
                             ? QStringLiteral("Failure response from smugmug fetching albumlist.")
                             : QStringLiteral("Could not list the albums: ") + text_of(e));
    return;
  }
  show_albums(albums);
  show_signed_in_user(true);
  incomplete_lists_ = account_->incomplete_lists();
  if (!incomplete_lists_.empty()) {
    QString text;
    for (const pixhoard::IncompleteList& list : incomplete_lists_) {
      text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(list.text());
    }
    qCWarning(lcStatus).noquote() << text;
    modal_.message(this, text + QStringLiteral("\nThe albums listed can be downloaded; the run "
                                               "will end as failed and mark nothing gone."));
  }
}

void MainWindow::clear_albums() {
  ui_->lst_albums->clear();
  album_ids_.clear();
  album_refs_.clear();
  incomplete_lists_.clear();
}

void MainWindow::show_albums(const std::vector<pixhoard::AlbumInfo>& albums) {
  // album_ids_ keeps the reply's order; the list box sorts its lines itself.
  for (const pixhoard::AlbumInfo& album : albums) {
    album_ids_.push_back(album.id);
    ui_->lst_albums->addItem(QString::fromStdString(pixhoard::album_entry(album)));
  }
  for (pixhoard::AlbumRef& ref : pixhoard::placed_albums(albums)) album_refs_[ref.id] = std::move(ref);
  qCInfo(lcStatus, "Albums listed: %zu", album_ids_.size());
}
