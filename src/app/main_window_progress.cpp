// The transfer progress bar, fed by the HTTP client on whichever thread runs
// the transfer.

#include <QMetaObject>
#include <QThread>

#include "app/main_window.h"
#include "app/progress_position.h"
#include "ui_main_window.h"

void MainWindow::on_transfer_progress(std::int64_t count) {
  const int position = progress_position(count, pixhoard::HttpClient::content_length());
  if (QThread::currentThread() == thread()) {
    set_progress(position);
    return;
  }
  if (!bar_follows_client_.load()) return;
  // The bar belongs to this window's thread; the worker waits until it is set.
  // Crossing over only when the bar moves keeps a large transfer to 101 calls.
  if (progress_shown_.load() == position) return;
  QMetaObject::invokeMethod(
      this, [this, position] { set_progress(position); }, Qt::BlockingQueuedConnection);
}

void MainWindow::set_progress(int position) {
  progress_shown_.store(position);
  ui_->pb_transfer->setValue(position);
}
