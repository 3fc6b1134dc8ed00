// Login and the album list: a worker signs in and reads the list when the user
// presses Login (see album_list_thread.h), while this window keeps painting,
// shows how far the list has got and takes no input but Cancel. The filter
// above the list keeps the lines that hold its text.

#include <QCoreApplication>
#include <QLocale>

#include "app/album_list_thread.h"
#include "app/main_window.h"
#include "app/serve_until_finished.h"
#include "app/modal.h"
#include "app/status_log.h"
#include "download/album_folder.h"
#include "ui_main_window.h"

// The window as the listing worker's host. The window outlives every worker:
// a close waits for the worker to end.
class MainWindow::ListHost : public pixhoard::AlbumListHost {
 public:
  explicit ListHost(MainWindow& window) : window_(window) {}

  QWidget* ui_context() override { return &window_; }
  Modal& modal() override { return window_.modal(); }
  void clear_albums() override {
    window_.clear_albums();
    window_.show_signed_in_user(QString());
  }
  void show_list_progress(std::size_t listed, std::optional<std::size_t> total) override {
    window_.show_list_progress(listed, total);
  }
  void show_albums(const std::vector<pixhoard::AlbumInfo>& albums,
                   const std::string& user) override {
    window_.show_albums(albums);
    window_.show_signed_in_user(QString::fromStdString(user));
    window_.note_incomplete_lists();
  }
  void listing_ended(bool stopped) override { window_.listing_ended(stopped); }

 private:
  MainWindow& window_;
};

namespace {

QString count_text(std::size_t count) {
  // Thousands grouped, as "15,000": the window's texts are English throughout.
  return QLocale(QLocale::English).toString(static_cast<qulonglong>(count));
}

}  // namespace

void MainWindow::on_login_clicked() {
  if (listing_worker_ && !listing_worker_->isFinished()) return;
  if (offer_to_mend()) return;
  if (!key_at_hand()) {
    // Without the key the service refuses any sign-in: lead to where it goes.
    if (modal_.confirm(this, tr("Pixhoard cannot sign in yet: SmugMug needs the API key and secret "
                                "it gives you for Pixhoard. Get them on the API keys page of your "
                                "SmugMug account's settings.\n\nEnter them in Preferences now?"))) {
      open_preferences();
    }
    return;
  }
  // Only Cancel takes input while the list is read; the bar follows its requests.
  set_busy_controls();
  bar_follows_client_ = true;
  auto* worker = new pixhoard::AlbumListThread(*account_, http_client_,
                                               std::make_unique<ListHost>(*this),
                                               ui_->edit_username->text(),
                                               ui_->edit_password->text());
  listing_worker_ = worker;
  worker->start();
  // The worker cannot end before this thread serves its last routine, so a
  // worker neither running nor finished is one the system refused to start.
  if (!worker->isRunning() && !worker->isFinished()) {
    delete worker;
    set_idle_controls();
    modal_.message(this, QStringLiteral("Error ! Cannot create thread !"));
  }
}

bool MainWindow::listing() const { return listing_worker_ && !listing_worker_->isFinished(); }

void MainWindow::stop_listing() {
  if (!listing_worker_) return;
  listing_worker_->request_stop();
  // Taken: the window takes input again once the worker has ended.
  ui_->btn_cancel->setEnabled(false);
}

void MainWindow::wait_for_listing_to_end() {
  const QPointer<pixhoard::AlbumListThread> worker = listing_worker_;
  if (!worker || worker->isFinished()) return;
  worker->request_stop();
  serve_until_finished(worker, QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::wait_for_listing() { serve_until_finished(listing_worker_, QEventLoop::AllEvents); }

void MainWindow::listing_ended(bool stopped) {
  if (stopped) {
    ui_->lbl_album->setText(QStringLiteral("Listing albums cancelled by user."));
    qCInfo(lcStatus).noquote() << ui_->lbl_album->text();
  }
  set_idle_controls();
  // Where the user goes on: choosing albums, or Login again when none came.
  if (album_ids_.empty()) {
    ui_->btn_login->setFocus();
  } else {
    ui_->lst_albums->setFocus();
  }
}

void MainWindow::show_list_progress(std::size_t listed, std::optional<std::size_t> total) {
  QString text = QStringLiteral("Listing albums: ") + count_text(listed);
  if (total) text += QStringLiteral(" of ") + count_text(*total);
  ui_->lbl_album->setText(text);
}

void MainWindow::note_incomplete_lists() {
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
  // Sorting once, after the last line, keeps a long list from being sorted
  // at every line.
  ui_->lst_albums->setSortingEnabled(false);
  for (const pixhoard::AlbumInfo& album : albums) {
    album_ids_.push_back(album.id);
    ui_->lst_albums->addItem(QString::fromStdString(pixhoard::album_entry(album)));
  }
  ui_->lst_albums->sortItems(Qt::AscendingOrder);
  ui_->lst_albums->setSortingEnabled(true);
  for (pixhoard::AlbumRef& ref : pixhoard::placed_albums(albums)) album_refs_[ref.id] = std::move(ref);
  apply_filter();
  ui_->lbl_album->setText(QStringLiteral("Albums listed: ") + count_text(album_ids_.size()));
  qCInfo(lcStatus, "Albums listed: %zu", album_ids_.size());
}

void MainWindow::apply_filter() {
  const QString wanted = ui_->edit_filter->text();
  QListWidget* list = ui_->lst_albums;
  list->setUpdatesEnabled(false);
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem* line = list->item(i);
    line->setHidden(!line->text().contains(wanted, Qt::CaseInsensitive));
  }
  list->setUpdatesEnabled(true);
}
