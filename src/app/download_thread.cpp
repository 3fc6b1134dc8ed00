#include "app/download_thread.h"

#include "app/window_thread_call.h"
#include "net/http_client.h"
#include "service/image_source.h"

namespace pixhoard {

DownloadThread::DownloadThread(DownloadJob job, HttpClient& httpc,
                               std::unique_ptr<ImageSource> source,
                               std::unique_ptr<DownloadHost> host,
                               std::unique_ptr<ArchiveIndex> index,
                               const ArchiveRunOptions& archive_options)
    : job_(std::move(job)),
      httpc_(httpc),
      source_(std::move(source)),
      host_(std::move(host)),
      in_parallel_(job_.transfers > 1),
      archive_(index ? std::make_unique<ArchiveRun>(std::move(index), job_, *source_,
                                                    static_cast<DownloadObserver&>(*this),
                                                    archive_options)
                     : nullptr),
      runner_(httpc_, archive_ ? archive_->source() : *source_,
              archive_ ? archive_->observer() : static_cast<DownloadObserver&>(*this)) {
  if (archive_) job_.sidecar_ledger = &archive_->sidecar_ledger();
  // Queued to the thread that made the worker, which outlives its routine.
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

DownloadThread::~DownloadThread() = default;

void DownloadThread::request_stop() {
  requestInterruption();
  runner_.request_stop();
}

void DownloadThread::run() {
  try {
    runner_.run(job_);
  } catch (...) {
    // The window has gone; there is no one left to tell.
  }
  httpc_.release_calling_thread();
}

void DownloadThread::album_started(std::size_t album, const AlbumRef& ref, std::size_t count) {
  album_index = static_cast<std::int32_t>(album);
  album_text = ref.entry;
  image_count = static_cast<std::int32_t>(count);
  image_index = 0;
  if (in_parallel_) albums_.start(album, ref.entry, image_count);
}

void DownloadThread::image_started(std::size_t, std::size_t image, const std::string&) {
  if (in_parallel_) return;
  image_index = static_cast<std::int32_t>(image);
  on_ui([this] { host_->report_progress(*this); });
}

void DownloadThread::transfer_progress(const std::string& image_id, std::int64_t bytes,
                                       std::int64_t total) {
  // One transfer moves the bar through the client, as the window's own requests do.
  if (!in_parallel_) return;
  in_flight_.update(image_id, bytes, total);
  const int position = in_flight_.position();
  if (position == position_shown_) return;
  position_shown_ = position;
  on_ui([this, position] { host_->show_transfer_position(position); });
}

void DownloadThread::image_done(const ImageReport& report) {
  // An image cut short by a stop has no text; the last one handled stays.
  if (!report.display_text.empty()) last_image_text = report.display_text;
  if (!in_parallel_) return;
  in_flight_.finish(report.image_id);
  if (report.display_text.empty()) return;
  albums_.image_done(report.album_index);
  report_shown_album();
}

void DownloadThread::album_done(std::size_t album, std::size_t images_done) {
  if (in_parallel_) {
    albums_.finish(album, static_cast<std::int32_t>(images_done));
    report_shown_album();
    return;
  }
  image_index = static_cast<std::int32_t>(images_done);
  on_ui([this] { host_->report_progress(*this); });
}

void DownloadThread::album_unchanged(std::size_t album, const AlbumRef& ref, std::size_t files) {
  // Shown as an album whose files were all there: its count, then done.
  album_started(album, ref, files);
  album_done(album, files);
}

void DownloadThread::report_shown_album() {
  const std::optional<AlbumsInProgress::Shown> shown = albums_.shown();
  if (!shown) return;
  album_index = static_cast<std::int32_t>(shown->album_index);
  album_text = shown->entry;
  image_count = shown->image_count;
  image_index = shown->images_done;
  on_ui([this] { host_->report_progress(*this); });
}

void DownloadThread::folder_problem(const std::string& text) {
  on_ui([&] { host_->show_folder_message(text); });
}

void DownloadThread::job_ended(const JobSummary& summary) {
  // The client belongs to the window, which may go (or start a new job) as soon
  // as the last report has run: let go of it first.
  httpc_.release_calling_thread();
  // One routine: the window is idle and free for a new job only once this
  // worker has said its last word.
  on_ui([&] {
    host_->clear_downloading();
    host_->tell_desktop(summary);
    switch (summary.end) {
      case JobSummary::End::Failed:
        host_->report_failed(summary.failure);
        break;
      case JobSummary::End::Stopped:
        host_->report_cancelled();
        break;
      case JobSummary::End::Finished:
        // The old API's job keeps its own words: its folder trouble was told image by image.
        host_->report_finished(job_.stop_at_first_failure ? 0 : summary.failed);
        break;
    }
    host_->set_idle_controls();
    if (!job_.stop_at_first_failure && summary.end == JobSummary::End::Finished) {
      host_->report_job(summary, job_.albums);
    }
  });
}

void DownloadThread::on_ui(const std::function<void()>& routine) {
  run_on_ui(host_->ui_context(), routine);
}

}  // namespace pixhoard
