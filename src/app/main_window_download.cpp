// The download job as the window sees it: Fetch starts a worker on a copy of
// what the job needs, Cancel asks it to stop, and the worker's reports land
// here on the user-interface thread.

#include <QCoreApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QSettings>
#include <algorithm>
#include <exception>
#include <memory>

#include "app/status_log.h"
#include "app/main_window.h"
#include "app/serve_until_finished.h"
#include "app/modal.h"
#include "app/download_host.h"
#include "app/download_thread.h"
#include "app/job_report_text.h"
#include "app/window_sign_in.h"
#include "archive/archive_gate.h"
#include "archive/archive_run.h"
#include "service/rest/replies.h"
#include "notify/run_notice.h"
#include "ui_main_window.h"

// The window as the worker's host. The window outlives every worker: a close
// waits for the worker to end.
class MainWindow::WorkerHost : public pixhoard::DownloadHost {
 public:
  explicit WorkerHost(MainWindow& window) : window_(window) {}

  QObject* ui_context() override { return &window_; }
  void report_progress(const DownloadThread& worker) override { window_.report_progress(worker); }
  void show_transfer_position(int position) override { window_.set_progress(position); }
  void show_folder_message(const std::string& text) override {
    window_.modal().message(&window_, QString::fromStdString(text));
  }
  void clear_downloading() override { window_.downloading_ = false; }
  void report_finished(std::size_t failed) override { window_.report_finished(failed); }
  void report_cancelled() override { window_.report_cancelled(); }
  void report_failed(const std::string& text) override {
    window_.report_failed(QString::fromStdString(text));
  }
  void set_idle_controls() override { window_.set_idle_controls(); }
  void tell_desktop(const pixhoard::JobSummary& summary) override {
    if (summary.end == pixhoard::JobSummary::End::Stopped) return;
    pixhoard::notify::RunEnd end;
    end.output_folder = window_.ui_->edt_directory->text().toStdString();
    end.stored = static_cast<std::int64_t>(summary.stored);
    end.skipped = static_cast<std::int64_t>(summary.skipped);
    end.failed = static_cast<std::int64_t>(summary.failed);
    if (!summary.failures.empty()) {
      const pixhoard::ImageReport& first = summary.failures.front();
      end.first_failure = (first.file.empty() ? first.image_id : first.file) + ": " + first.reason;
    }
    if (summary.end == pixhoard::JobSummary::End::Failed) end.run_failure = summary.failure;
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                             QStringLiteral("Pixhoard"), QStringLiteral("Settings"));
    const bool tell_success = settings.value(QStringLiteral("notify_success"), false).toBool();
    if (const auto notice = pixhoard::notify::run_end_notice(end, tell_success)) {
      window_.modal().desktop_notice(*notice);
    }
  }
  void report_job(const pixhoard::JobSummary& summary,
                  const std::vector<pixhoard::AlbumRef>& albums) override {
    window_.modal().job_report(&window_, job_report_text(summary, albums));
  }

 private:
  MainWindow& window_;
};

void MainWindow::on_fetch_clicked() {
  // The folder test comes first, also while a job is still finishing.
  const QString folder = ui_->edt_directory->text();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    modal_.message(this, QStringLiteral("The specified directory does not exist."));
    return;
  }
  if (downloading_) {
    modal_.message(this, QStringLiteral("Downloading is still active..."));
    return;
  }
  fetch_album_ids_.clear();
  fetch_album_titles_.clear();
  // Display order; the ID comes from the line itself, since the list is sorted
  // and album_ids_ keeps the service's order.
  for (std::size_t i = 0; i < album_ids_.size(); ++i) {
    // A line the filter hides is not taken, selected or not: Fetch takes
    // what the user sees selected.
    const QListWidgetItem* line = ui_->lst_albums->item(static_cast<int>(i));
    if (line == nullptr || !line->isSelected() || line->isHidden()) continue;
    const std::string entry = line->text().toStdString();
    fetch_album_ids_.push_back(pixhoard::album_id_from_entry(entry));
    fetch_album_titles_.push_back(entry);
  }
  if (fetch_album_ids_.empty()) {
    modal_.message(this, QStringLiteral("No albums to download !"));
    return;
  }

  // Before anything changes: without a usable sign-in the window stays as it is.
  std::unique_ptr<pixhoard::ImageSource> source;
  try {
    source = job_image_source();
  } catch (const pixhoard::SignInNeeded& e) {
    modal_.message(this, sign_in_again_text(e));
    return;
  }

  // The output folder's archive index, and with it the folder's lock. An
  // index that cannot be used stops the fetch, in the command line's words.
  std::unique_ptr<pixhoard::ArchiveIndex> index;
  std::string started_anew;
  try {
    try {
      index = pixhoard::open_run_archive(folder.toStdString(), false, &started_anew);
    } catch (const pixhoard::ArchiveGone& e) {
      if (!modal_.confirm(this, QString::fromStdString(e.what()) +
                                    QStringLiteral(" Start a new archive in this folder?"))) {
        return;
      }
      index = pixhoard::open_run_archive(folder.toStdString(), true);
    }
  } catch (const pixhoard::ArchiveBusy& e) {
    modal_.message(this, QString::fromStdString(e.what()));
    return;
  } catch (const pixhoard::ArchiveIndexError& e) {
    modal_.error(this, QString::fromStdString(e.what()));
    return;
  }
  if (!started_anew.empty()) modal_.message(this, QString::fromStdString(started_anew));
  if (!index->damage_notice().empty()) {
    modal_.message(this, QString::fromStdString(index->damage_notice()));
  }

  set_busy_controls();
  // The old API's window job: one image at a time, and the first failure ends
  // it. On the current API every image is tried, several at once, as the
  // command line does, and the end tells what failed.
  pixhoard::DownloadJob job;
  for (std::size_t i = 0; i < fetch_album_ids_.size(); ++i) {
    const auto ref = album_refs_.find(fetch_album_ids_[i]);
    if (ref != album_refs_.end() && ref->second.entry == fetch_album_titles_[i]) {
      job.albums.push_back(ref->second);
    } else {
      job.albums.push_back({fetch_album_ids_[i], fetch_album_titles_[i]});
    }
  }
  job.output_folder = folder.toStdString();
  job.overwrite = ui_->check_overwrite->isChecked();
  job.sidecars = sidecars_chosen();
  job.transfers = current_api() ? kCurrentApiTransfers : 1;
  job.stop_at_first_failure = !current_api();
  // Several transfers move the bar through the worker, over all of them.
  bar_follows_client_ = job.transfers == 1;
  DownloadThread* worker = nullptr;
  pixhoard::ArchiveRunOptions run_options = archive_options();
  run_options.remembered = true;
  try {
    worker = new DownloadThread(std::move(job), http_client_, std::move(source),
                                std::make_unique<WorkerHost>(*this), std::move(index),
                                run_options);
  } catch (const std::exception&) {
    worker = nullptr;
  }
  download_thread_ = worker;
  download_worker_ = worker;
  downloading_ = true;
  if (worker != nullptr) worker->start();
  // The worker cannot end before this thread serves its first report, so a
  // worker neither running nor finished is one the system refused to start.
  if (worker == nullptr || (!worker->isRunning() && !worker->isFinished())) {
    delete worker;
    downloading_ = false;
    set_idle_controls();
    modal_.message(this, QStringLiteral("Error ! Cannot create thread !"));
    QCoreApplication::quit();
  }
}

pixhoard::ArchiveRunOptions MainWindow::archive_options() {
  pixhoard::ArchiveRunOptions options;
  const bool old_api = account_->uses_password();
  options.account.protocol = old_api ? "1.1.1" : "v2";
  try {
    options.account.user = account_->user_name();
  } catch (const std::exception&) {
    // Known from the album list in every case but a failure; the index does without.
  }
  // The old API's folders and skip rule stay as they were: its runs are only recorded.
  options.follow_service = !old_api;
  options.album_keys = album_ids_;
  options.incomplete_lists = incomplete_lists_;
  options.notice = [](const std::string& text) { qCInfo(lcStatus, "%s", text.c_str()); };
  return options;
}

void MainWindow::fetch_again(const std::vector<std::string>& album_keys) {
  if (downloading_) {
    modal_.message(this, QStringLiteral("Downloading is still active..."));
    return;
  }
  // The album list tells which line is which album: sign in first when it is empty.
  if (album_ids_.empty()) on_login_clicked();
  if (album_ids_.empty()) return;
  std::size_t chosen = 0;
  ui_->lst_albums->clearSelection();
  for (int row = 0; row < ui_->lst_albums->count(); ++row) {
    QListWidgetItem* line = ui_->lst_albums->item(row);
    const std::string id = pixhoard::album_id_from_entry(line->text().toStdString());
    const bool again = std::find(album_keys.begin(), album_keys.end(), id) != album_keys.end();
    line->setSelected(again);
    chosen += again ? 1 : 0;
  }
  if (chosen == 0) {
    modal_.message(this, tr("None of the albums that failed is in the service's album list any more."));
    return;
  }
  raise();
  activateWindow();
  on_fetch_clicked();
}

void MainWindow::on_cancel_clicked() {
  if (listing()) {
    stop_listing();
    return;
  }
  // A worker that has ended ignores the request; one that has been deleted is
  // no longer reachable through the QPointer.
  if (download_thread_) download_thread_->request_stop();
  download_thread_ = nullptr;
  modal_.message(this, QStringLiteral("Downloading has been terminated."));
  set_idle_controls();
}

void MainWindow::wait_for_download_to_end() {
  const QPointer<DownloadThread> worker = download_worker_;
  if (!worker || worker->isFinished()) return;
  worker->request_stop();
  serve_until_finished(worker, QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::report_progress(const DownloadThread& worker) {
  ui_->lbl_album->setText(QStringLiteral("Downloading album ") +
                         QString::fromStdString(worker.album_text));
  ui_->lbl_downloading->setText(QStringLiteral("Downloaded ") +
                               QString::fromStdString(worker.last_image_text));
  ui_->lbl_currentimage->setText(QStringLiteral("Downloaded %1 out of %2 images for current album.")
                                    .arg(worker.image_index)
                                    .arg(worker.image_count));
  // An album without images is complete as it stands.
  const std::int64_t position =
      worker.image_count > 0
          ? static_cast<std::int64_t>(worker.image_index) * 100 / worker.image_count
          : 100;
  ui_->pb_album->setValue(static_cast<int>(position));
}

void MainWindow::report_finished(std::size_t failed) {
  // A job that went on past failed images has not downloaded them all.
  ui_->lbl_album->setText(failed == 0 ? QStringLiteral("All Albums downloaded")
                          : failed == 1 ? tr("1 image failed")
                                        : tr("%1 images failed").arg(failed));
  qCInfo(lcStatus).noquote() << ui_->lbl_album->text();
}

void MainWindow::report_cancelled() {
  ui_->lbl_album->setText(QStringLiteral("Downloading cancelled by user."));
  qCInfo(lcStatus).noquote() << ui_->lbl_album->text();
}

void MainWindow::report_failed(const QString& text) {
  ui_->lbl_album->setText(text);
  qCInfo(lcStatus).noquote() << text;
  modal_.message(this, text);
}
