#pragma once
// "Repair" off the window's thread: the albums the check found at fault
// fetched again through the archive, then each fault held to its record again
// (pixhoard::ArchiveRepair, as the command line repairs). The window signed in
// and opened the repair, with the folder's lock, before it starts.

#include <QThread>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "archive/archive_repair.h"
#include "service/image_source.h"

namespace pixhoard {
class HttpClient;
}

class ArchiveRepairThread : public QThread {
  Q_OBJECT

 public:
  // Without a source nothing is fetched: what a killed repair left aside is
  // put back and the faults are checked again. `fetch.client` outlives the thread.
  ArchiveRepairThread(std::unique_ptr<pixhoard::ArchiveRepair> repair, pixhoard::RepairFetch fetch,
                      std::unique_ptr<pixhoard::ImageSource> source, QObject* parent = nullptr);
  ~ArchiveRepairThread() override;

  // From any thread: the transfers in flight are given up soon.
  void request_stop();

  // Once finished: what came of each fault, or nothing when an error stopped it.
  const std::optional<pixhoard::RepairResult>& result() const { return result_; }
  const std::optional<pixhoard::JobSummary>& fetched() const { return fetched_; }
  const std::string& error() const { return error_; }

 signals:
  // An image of the albums fetched again reached its outcome.
  void image_done(int done);

 protected:
  void run() override;

 private:
  class Counter;

  std::unique_ptr<pixhoard::ArchiveRepair> repair_;
  pixhoard::RepairFetch fetch_;
  std::unique_ptr<pixhoard::ImageSource> source_;
  std::unique_ptr<Counter> counter_;
  std::mutex runner_mutex_;
  pixhoard::DownloadRunner* runner_ = nullptr;
  bool stop_ = false;
  std::optional<pixhoard::RepairResult> result_;
  std::optional<pixhoard::JobSummary> fetched_;
  std::string error_;
};
