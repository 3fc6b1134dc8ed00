// The download job as the window sees it: Fetch starts a worker on a copy of
// what the job needs, Cancel asks it to stop, and the worker's reports land
// here on the user-interface thread.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QListWidget>
#include <exception>
#include <memory>

#include "app/status_log.h"
#include "app/main_window.h"
#include "app/modal.h"
#include "app/download_host.h"
#include "app/download_thread.h"
#include "service/replies.h"
#include "ui_main_window.h"

namespace {

// The window as the worker's host. The window outlives every worker: a close
// waits for the worker to end.
class WindowHost : public pixhoard::DownloadHost {
 public:
  explicit WindowHost(Tsmugmug_main& window) : window_(window) {}

  QObject* ui_context() override { return &window_; }
  void report_progress(const DownloadThread& worker) override { window_.report_progress(worker); }
  void show_folder_message(const std::string& text) override {
    window_.modal().message(&window_, QString::fromStdString(text));
  }
  void clear_downloading() override { window_.downloading = false; }
  void report_finished() override { window_.report_finished(); }
  void report_cancelled() override { window_.report_cancelled(); }
  void report_failed(const std::string& text) override {
    window_.report_failed(QString::fromStdString(text));
  }
  void set_idle_controls() override { window_.set_idle_controls(); }

 private:
  Tsmugmug_main& window_;
};

}  // namespace

void Tsmugmug_main::btn_fetchClick() {
  // The folder test comes first, also while a job is still finishing.
  const QString folder = ui->edt_directory->text();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    modal_.message(this, QStringLiteral("The specified directory does not exist."));
    return;
  }
  if (downloading) {
    modal_.message(this, QStringLiteral("Downloading is still active..."));
    return;
  }
  fetch_album_ids.clear();
  fetch_album_titles.clear();
  // Display order; the ID comes from the line itself, since the list is sorted
  // and album_ids keeps the service's order.
  for (std::size_t i = 0; i < album_ids.size(); ++i) {
    const QListWidgetItem* line = ui->lst_albums->item(static_cast<int>(i));
    if (line == nullptr || !line->isSelected()) continue;
    const std::string entry = line->text().toStdString();
    fetch_album_ids.push_back(pixhoard::album_id_from_entry(entry));
    fetch_album_titles.push_back(entry);
  }
  if (fetch_album_ids.empty()) {
    modal_.message(this, QStringLiteral("No albums to download !"));
    return;
  }

  set_busy_controls();
  // The window's job: one image at a time, and the first failure ends it.
  pixhoard::DownloadJob job;
  for (std::size_t i = 0; i < fetch_album_ids.size(); ++i) {
    job.albums.push_back({fetch_album_ids[i], fetch_album_titles[i]});
  }
  job.output_folder = folder.toStdString();
  job.overwrite = ui->check_overwrite->isChecked();
  job.transfers = 1;
  job.stop_at_first_failure = true;
  DownloadThread* worker = nullptr;
  try {
    worker = new DownloadThread(
        std::move(job), httpc,
        session_.image_source(),
        std::make_unique<WindowHost>(*this));
  } catch (const std::exception&) {
    worker = nullptr;
  }
  download_thread = worker;
  download_worker = worker;
  downloading = true;
  if (worker != nullptr) worker->start();
  // The worker cannot end before this thread serves its first report, so a
  // worker neither running nor finished is one the system refused to start.
  if (worker == nullptr || (!worker->isRunning() && !worker->isFinished())) {
    delete worker;
    downloading = false;
    set_idle_controls();
    modal_.message(this, QStringLiteral("Error ! Cannot create thread !"));
    QCoreApplication::quit();
  }
}

void Tsmugmug_main::btn_cancelClick() {
  // A worker that has ended ignores the request; one that has been deleted is
  // no longer reachable through the QPointer.
  if (download_thread) download_thread->request_stop();
  download_thread = nullptr;
  modal_.message(this, QStringLiteral("Downloading has been terminated."));
  set_idle_controls();
}

void Tsmugmug_main::wait_for_download_to_end() {
  const QPointer<DownloadThread> worker = download_worker;
  if (!worker || worker->isFinished()) return;
  worker->request_stop();
  // The worker's reports need this thread: serve them while waiting, and never
  // block for long in wait() itself.
  while (worker && !worker->isFinished()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    if (worker) worker->wait(QDeadlineTimer(10));
  }
}

void Tsmugmug_main::report_progress(const DownloadThread& worker) {
  ui->lbl_album->setText(QStringLiteral("Downloading album ") +
                         QString::fromStdString(worker.album_text));
  ui->lbl_downloading->setText(QStringLiteral("Downloaded ") +
                               QString::fromStdString(worker.last_image_text));
  ui->lbl_currentimage->setText(QStringLiteral("Downloaded %1 out of %2 images for current album.")
                                    .arg(worker.image_index)
                                    .arg(worker.image_count));
  // An album without images is complete as it stands.
  const std::int64_t position =
      worker.image_count > 0
          ? static_cast<std::int64_t>(worker.image_index) * 100 / worker.image_count
          : 100;
  ui->pb_download->setValue(static_cast<int>(position));
}

void Tsmugmug_main::report_finished() {
  ui->lbl_album->setText(QStringLiteral("All Albums downloaded"));
  qCInfo(lcStatus).noquote() << ui->lbl_album->text();
}

void Tsmugmug_main::report_cancelled() {
  ui->lbl_album->setText(QStringLiteral("Downloading cancelled by user."));
  qCInfo(lcStatus).noquote() << ui->lbl_album->text();
}

void Tsmugmug_main::report_failed(const QString& text) {
  ui->lbl_album->setText(text);
  qCInfo(lcStatus).noquote() << text;
  modal_.message(this, text);
}
