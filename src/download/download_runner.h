#pragma once
// Runs a download job without any window: the images of every album, one or
// several at once, each stored, skipped or failed and reported to an observer.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "download/album_queue.h"
#include "download/download_job.h"

namespace pixhoard {

class HttpClient;
class ImageSource;

class DownloadRunner {
 public:
  // All three outlive the runner.
  DownloadRunner(HttpClient& client, ImageSource& source, DownloadObserver& observer);

  // Runs the job: with N transfers, the calling thread and N - 1 threads of the
  // job's own fetch images from any album, album after album, each thread with
  // its connections kept for the whole job; the image lists of up to N albums
  // ahead are read between the transfers. With one transfer everything runs on
  // the calling thread, one request after the other. Returns after the
  // observer's job_ended. Throws only what an observer call threw.
  JobSummary run(const DownloadJob& job);

  // From any thread: no further image starts, and every request in flight is
  // given up within a second, its part file removed. Stands until run() returns.
  void request_stop();
  bool stop_requested() const;

 private:
  struct AlbumRun;
  struct JobRun;

  void work(JobRun& run);
  void read_list(JobRun& run, std::size_t album_index);
  void open_album(JobRun& run, std::unique_lock<std::mutex>& lock, std::size_t album_index,
                  bool with_image);
  // Opens the albums whose turn was taken without waiting for it, in order,
  // from the next one due.
  void open_waiting(JobRun& run, std::unique_lock<std::mutex>& lock);
  // Tells the observer the album's start (or that it is kept, or its list's
  // failure) and counts it opened. False: a failed list that waits for the
  // albums before it to be done, left unopened.
  bool open_one(JobRun& run, std::unique_lock<std::mutex>& lock, std::size_t album_index,
                bool with_image);
  void fetch_one(JobRun& run, std::size_t album_index, std::size_t image_index);
  // Names the report as the owner knows the image (ImageReport::file), counts
  // it and tells the observer.
  void record(JobRun& run, ImageReport report, bool stops_job, bool stopped);
  void finish_album(JobRun& run, std::size_t album_index);
  void end_with_failure(JobSummary& summary, const std::string& text);
  // Runs an observer call under its own lock; after one has thrown, none runs.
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

  // The job's queue, albums and summary. Never held during an observer call.
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace pixhoard
