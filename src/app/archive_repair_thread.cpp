/*
 * Runs an ArchiveRepair on the worker thread. When there is a source and some album is at fault,
 * it fetches those albums again through the repair, with a Counter that emits a running image
 * count; then it checks every fault again. The result, or the error's text, is kept for the window
 * to read once the thread has finished. runner_mutex_ guards the runner pointer and the stop flag,
 * which request_stop() and the fetch's runner callback share.
 */
#include "app/archive_repair_thread.h"

#include <exception>

#include "download/download_runner.h"
#include "net/http_client.h"

class ArchiveRepairThread::Counter : public pixhoard::DownloadObserver {
 public:
  explicit Counter(ArchiveRepairThread& thread) : thread_(thread) {}
  // The signal carries the count so far, starting at 1 for the first image.
  void image_done(const pixhoard::ImageReport&) override { emit thread_.image_done(++done_); }

 private:
  ArchiveRepairThread& thread_;
  int done_ = 0;
};

ArchiveRepairThread::ArchiveRepairThread(std::unique_ptr<pixhoard::ArchiveRepair> repair,
                                         pixhoard::RepairFetch fetch,
                                         std::unique_ptr<pixhoard::ImageSource> source,
                                         QObject* parent)
    : QThread(parent),
      repair_(std::move(repair)),
      fetch_(std::move(fetch)),
      source_(std::move(source)),
      counter_(std::make_unique<Counter>(*this)) {}

ArchiveRepairThread::~ArchiveRepairThread() {
  request_stop();
  wait();
}

void ArchiveRepairThread::request_stop() {
  const std::lock_guard<std::mutex> lock(runner_mutex_);
  stop_ = true;
  if (runner_ != nullptr) runner_->request_stop();
}

void ArchiveRepairThread::run() {
  try {
    if (source_ && !repair_->album_keys().empty()) {
      fetch_.source = source_.get();
      fetch_.observer = counter_.get();
      fetch_.on_runner = [this](pixhoard::DownloadRunner* runner) {
        const std::lock_guard<std::mutex> lock(runner_mutex_);
        runner_ = runner;
        // A stop asked before the runner was handed over reaches it here, as soon as it exists.
        if (runner_ != nullptr && stop_) runner_->request_stop();
      };
      fetched_ = repair_->fetch(fetch_);
    }
    result_ = repair_->check_again();
  } catch (const std::exception& e) {
    error_ = e.what();
  }
  // Releasing it puts back what is still aside and lets go of the folder.
  repair_.reset();
  if (fetch_.client != nullptr) fetch_.client->release_calling_thread();
}
