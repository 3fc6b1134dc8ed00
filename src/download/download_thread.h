#pragma once
// The download worker: fetches every image of each album of its job, reports
// to the window before each image and after each album, and ends the job in the
// window when it is done, cancelled or cut short by an error.
//
// Lifetime: the object deletes itself (deleteLater, on the thread that made it)
// once its routine has ended; hold it in a QPointer. The stop request is
// QThread::requestInterruption(), tested before each image and after each album.

#include <QThread>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/download_host.h"
#include "download/download_job.h"

namespace pixhoard {

class HttpClient;

class DownloadThread : public QThread {
  Q_OBJECT

 public:
  // Makes the worker without starting it. `httpc` and the host's context object
  // must outlive the worker's routine.
  DownloadThread(DownloadJob job, HttpClient& httpc, std::unique_ptr<DownloadHost> host);
  ~DownloadThread() override;

  const DownloadJob& job() const { return job_; }

  // Read by the host's routines while the worker waits for them.
  std::int32_t image_index = 0;
  std::int32_t album_index = 0;
  std::string album_text;
  std::string last_image_text;
  std::int32_t image_count = 0;

 protected:
  void run() override;

 private:
  void fetch_albums();
  void end_job(const std::string& failure);
  // Runs `routine` on the host's thread and waits for it; an error it raises is
  // raised again here.
  void on_ui(const std::function<void()>& routine);

  const DownloadJob job_;
  HttpClient& httpc_;
  const std::unique_ptr<DownloadHost> host_;
  std::vector<std::string> image_ids_;  // the current album's images so far
  bool in_image_ = false;                // the last of image_ids_ is being fetched
};

}  // namespace pixhoard
