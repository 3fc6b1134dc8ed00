#include "app/archive_check_thread.h"

#include <QDateTime>
#include <exception>

#include "archive/archive_index.h"
#include "archive/check_history.h"

namespace {

// Not a runtime_error: a file's own read errors are, and count as damage.
struct CheckStopped {};

}  // namespace

ArchiveCheckThread::ArchiveCheckThread(QString folder, QObject* parent)
    : QThread(parent), folder_(std::move(folder)) {}

ArchiveCheckThread::~ArchiveCheckThread() {
  request_stop();
  wait();
}

void ArchiveCheckThread::run() {
  int shown = -1;
  const std::int64_t started = QDateTime::currentSecsSinceEpoch();
  try {
    pixhoard::ArchiveIndex index(folder_.toStdString(), pixhoard::ArchiveIndex::Access::Read);
    report_ = pixhoard::verify_archive(index, [&](std::int64_t done, std::int64_t total) {
      if (stop_) throw CheckStopped{};
      const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
      if (percent == shown) return;
      shown = percent;
      emit progress(percent);
    });
    // Remembered in the index when no run holds it: the overview's "Last check".
    not_recorded_ = QString::fromStdString(pixhoard::record_check_when_free(
        folder_.toStdString(),
        pixhoard::check_record_of(*report_, started, QDateTime::currentSecsSinceEpoch())));
  } catch (const CheckStopped&) {
    stopped_ = true;
  } catch (const std::exception& e) {
    error_ = QString::fromUtf8(e.what());
  }
}
