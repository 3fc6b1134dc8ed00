#pragma once
// The download worker: runs the window's job through the download runner and
// carries the runner's reports over to the window, waiting until the window
// has shown each. A job of one transfer reports each image as it starts; a job
// of several reports each image as it ends, under the oldest album still in
// progress (its images done of its total), and moves the transfer bar over all
// files in flight.
//
// Lifetime: the object deletes itself (deleteLater, on the thread that made it)
// once its routine has ended; hold it in a QPointer. request_stop() ends the
// transfer in flight within a second and starts no further image.

#include <QThread>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/albums_in_progress.h"
#include "app/download_host.h"
#include "app/transfers_in_flight.h"
#include "archive/archive_run.h"
#include "download/download_job.h"
#include "download/download_runner.h"

namespace pixhoard {

class HttpClient;
class ImageSource;

class DownloadThread : public QThread, private DownloadObserver {
  Q_OBJECT

 public:
  // Makes the worker without starting it. `httpc` and the host's context object
  // must outlive the worker's routine.
  // With an index, the job runs through the output folder's archive (see
  // archive/archive_run.h); ArchiveIndexError when it cannot.
  DownloadThread(DownloadJob job, HttpClient& httpc, std::unique_ptr<ImageSource> source,
                 std::unique_ptr<DownloadHost> host, std::unique_ptr<ArchiveIndex> index = nullptr,
                 const ArchiveRunOptions& archive_options = {});
  ~DownloadThread() override;

  const DownloadJob& job() const { return job_; }
  // From the window's thread, also once the routine has ended.
  void request_stop();

  // Read by the host's routines while the worker waits for them.
  std::int32_t image_index = 0;
  std::int32_t album_index = 0;
  std::string album_text;
  std::string last_image_text;
  std::int32_t image_count = 0;

 protected:
  void run() override;

 private:
  void album_started(std::size_t album_index, const AlbumRef& album,
                     std::size_t image_count) override;
  void image_started(std::size_t album_index, std::size_t image_index,
                     const std::string& image_id) override;
  void transfer_progress(const std::string& image_id, std::int64_t bytes,
                         std::int64_t total) override;
  void image_done(const ImageReport& report) override;
  void album_done(std::size_t album_index, std::size_t images_done) override;
  void album_unchanged(std::size_t album_index, const AlbumRef& album, std::size_t files) override;
  void folder_problem(const std::string& text) override;
  void job_ended(const JobSummary& summary) override;

  // Runs `routine` on the host's thread and waits for it; an error it raises is
  // raised again here.
  void on_ui(const std::function<void()>& routine);
  // Several transfers: the album fields as albums_ names it, then the report.
  void report_shown_album();

  DownloadJob job_;  // set at construction; only the sidecar ledger is added to it then
  HttpClient& httpc_;
  const std::unique_ptr<ImageSource> source_;
  const std::unique_ptr<DownloadHost> host_;
  // Several images at once: each reported as it ends, under the oldest album
  // still in progress.
  const bool in_parallel_;
  AlbumsInProgress albums_;
  TransfersInFlight in_flight_;
  int position_shown_ = 0;
  const std::unique_ptr<ArchiveRun> archive_;
  DownloadRunner runner_;
};

}  // namespace pixhoard
