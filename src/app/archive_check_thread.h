#pragma once
// "Check backup" off the window's thread: every file the archive records read
// again and held to its size and MD5, with the percentage read so far, and a
// stop the next progress report hears. The index is opened read-only: a run
// may be writing it meanwhile.

#include <QString>
#include <QThread>
#include <atomic>
#include <optional>

#include "archive/archive_verify.h"

class ArchiveCheckThread : public QThread {
  Q_OBJECT

 public:
  explicit ArchiveCheckThread(QString folder, QObject* parent = nullptr);
  ~ArchiveCheckThread() override;

  // From any thread; the check ends soon after.
  void request_stop() { stop_ = true; }

  // Once finished: the report, or nothing when stopped or the index could not be read.
  const std::optional<pixhoard::VerifyReport>& report() const { return report_; }
  bool stopped() const { return stopped_; }
  // Why there is no report when not stopped.
  const QString& error() const { return error_; }
  // Why a finished check is not in the index's record of checks; empty when it is.
  const QString& not_recorded() const { return not_recorded_; }

 signals:
  void progress(int percent);

 protected:
  void run() override;

 private:
  const QString folder_;
  std::atomic<bool> stop_{false};
  std::optional<pixhoard::VerifyReport> report_;
  bool stopped_ = false;
  QString error_;
  QString not_recorded_;
};
