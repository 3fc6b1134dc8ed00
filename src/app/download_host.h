#pragma once
// What the download worker needs of the window. Every routine runs on the
// user-interface thread, called by the worker through a blocking call, so the
// worker's fields hold still while they are read.

#include <string>
#include <vector>

#include "download/download_job.h"

class QObject;

namespace pixhoard {

class DownloadThread;

class DownloadHost {
 public:
  virtual ~DownloadHost() = default;

  // The object whose thread runs the routines below.
  virtual QObject* ui_context() = 0;

  virtual void report_progress(const DownloadThread& worker) = 0;
  // The transfer bar over every file in flight, for a job of several transfers.
  virtual void show_transfer_position(int position) = 0;
  // A modal message; returns once the user has closed it.
  virtual void show_folder_message(const std::string& text) = 0;

  // The end of a job. The worker calls these in one routine, so nothing can
  // start a new job between them.
  virtual void clear_downloading() = 0;
  // `failed`: the images that failed in a job that went on past them (0 for
  // a job that stops at the first failure).
  virtual void report_finished(std::size_t failed) = 0;
  virtual void report_cancelled() = 0;
  // The job was cut short by an error; `text` names the error and the image.
  virtual void report_failed(const std::string& text) = 0;
  virtual void set_idle_controls() = 0;
  // The desktop hears how a job ended (failures always, success when asked),
  // before any dialog waits for the user.
  virtual void tell_desktop(const JobSummary& summary) = 0;
  // After the end of a job that went on past failed images and was not
  // stopped: the counts and the failures; returns once the user has read them.
  virtual void report_job(const JobSummary& summary, const std::vector<AlbumRef>& albums) = 0;
};

}  // namespace pixhoard
