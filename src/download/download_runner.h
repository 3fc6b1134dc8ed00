#pragma once
// Runs a download job without any window: the images of each album, one or
// several at once, each stored, skipped or failed and reported to an observer.

#include <atomic>
#include <exception>
#include <mutex>
#include <set>
#include <string>

#include "download/download_job.h"

namespace pixhoard {

class HttpClient;
class ImageSource;
struct StoreContext;

class DownloadRunner {
 public:
  // All three outlive the runner.
  DownloadRunner(HttpClient& client, ImageSource& source, DownloadObserver& observer);

  // Runs the job on the calling thread; with more than one transfer, the
  // images of an album are fetched by transfer threads of its own, each with
  // its own connections. Returns after the observer's job_ended. Throws only
  // what an observer call threw.
  JobSummary run(const DownloadJob& job);

  // From any thread: no further image starts, and every request in flight is
  // given up within a second, its part file removed. Stands until run() returns.
  void request_stop();
  bool stop_requested() const;

 private:
  struct AlbumRun;

  void run_album(const DownloadJob& job, std::size_t album_index, JobSummary& summary);
  void fetch_images(AlbumRun& album);
  void fetch_one(AlbumRun& album, std::size_t image_index);
  void record(AlbumRun& album, const ImageReport& report, bool stops_job);
  void end_with_failure(JobSummary& summary, const std::string& text);
  // Runs an observer call under the lock; after one has thrown, none runs.
  template <typename Call>
  void notify(Call call);

  HttpClient& client_;
  ImageSource& source_;
  DownloadObserver& observer_;

  std::atomic<bool> stop_{false};
  // No further image starts: a stop, or a failure that ends the job.
  std::atomic<bool> halt_{false};

  std::mutex observer_mutex_;
  std::exception_ptr observer_error_;

  std::mutex summary_mutex_;  // the summary and the folders below, from transfer threads
  std::set<std::string> folders_named_;
};

}  // namespace pixhoard
