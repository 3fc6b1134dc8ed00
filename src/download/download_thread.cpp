#include "download/download_thread.h"

#include <QMetaObject>
#include <exception>
#include <stdexcept>

#include "download/image_store.h"
#include "service/http_client.h"
#include "service/replies.h"
#include "service/requests.h"
#include "service/xml_reply.h"

namespace pixhoard {
namespace {

std::string first_line(const std::string& text) {
  const std::size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

std::string failure_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return first_line(e.what());
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

DownloadThread::DownloadThread(DownloadJob job, HttpClient& httpc,
                               std::unique_ptr<DownloadHost> host)
    : job_(std::move(job)), httpc_(httpc), host_(std::move(host)) {
  // Queued to the thread that made the worker, which outlives its routine.
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

DownloadThread::~DownloadThread() = default;

void DownloadThread::run() {
  std::string failure;
  try {
    fetch_albums();
  } catch (...) {
    failure = failure_text(std::current_exception());
    const std::string album =
        album_index < static_cast<std::int32_t>(job_.album_titles.size())
            ? job_.album_titles[static_cast<std::size_t>(album_index)]
            : std::string();
    const std::string image = in_image_ ? "image " + image_ids_.back() : "image list";
    failure = "Download stopped: " + failure + " (" + image + " of album " + album + ")";
  }
  // The client belongs to the window, which may go (or start a new job) as soon
  // as the last report has run: let go of it first.
  httpc_.release_calling_thread();
  try {
    end_job(failure);
  } catch (...) {
    // The window has gone; there is no one left to tell.
  }
}

void DownloadThread::fetch_albums() {
  const FolderMessage folder_message = [this](const std::string& text) {
    on_ui([&] { host_->show_folder_message(text); });
  };
  album_index = 0;
  while (album_index < static_cast<std::int32_t>(job_.album_ids.size())) {
    const auto album = static_cast<std::size_t>(album_index);
    image_ids_.clear();
    const std::string reply = send_request(
        httpc_, job_.base_url, images_params(job_.album_ids[album], job_.api_key, job_.session_id));
    // A failure reply reads as an album without images (the service answers an
    // empty album that way); a text that is no reply at all is an error.
    if (parse_reply(reply, "rsp").isEmpty()) {
      throw std::runtime_error("The service's image list could not be read.");
    }
    album_text = job_.album_titles[album];
    const std::vector<std::string> ids = read_image_ids(reply);
    image_count = static_cast<std::int32_t>(ids.size());
    image_index = 0;
    while (image_index < image_count) {
      on_ui([this] { host_->report_progress(*this); });
      if (isInterruptionRequested()) break;
      image_ids_.push_back(ids[static_cast<std::size_t>(image_index)]);
      in_image_ = true;
      last_image_text = fetch_image(httpc_, job_, image_ids_.back(), job_.album_titles[album],
                                    folder_message);
      in_image_ = false;
      ++image_index;
    }
    on_ui([this] { host_->report_progress(*this); });
    if (isInterruptionRequested()) break;
    ++album_index;
  }
}

void DownloadThread::end_job(const std::string& failure) {
  // One routine: the window is idle and free for a new job only once this
  // worker has said its last word.
  on_ui([&] {
    host_->clear_downloading();
    if (!failure.empty()) {
      host_->report_failed(failure);
    } else if (isInterruptionRequested()) {
      host_->report_cancelled();
    } else {
      host_->report_finished();
    }
    host_->set_idle_controls();
  });
}

void DownloadThread::on_ui(const std::function<void()>& routine) {
  std::exception_ptr error;
  const bool ran = QMetaObject::invokeMethod(
      host_->ui_context(),
      [&] {
        try {
          routine();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (!ran) throw std::runtime_error("The window has closed.");
  if (error) std::rethrow_exception(error);
}

}  // namespace pixhoard
