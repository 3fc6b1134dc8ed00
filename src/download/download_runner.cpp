#include "download/download_runner.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "download/image_store.h"
#include "download/part_file.h"
#include "net/http_client.h"
#include "service/image_source.h"

namespace pixhoard {
namespace {

constexpr int kMaxTransfers = 16;

std::string first_line(const std::string& text) {
  const std::size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

std::string current_error_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return first_line(e.what());
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

// One album as it runs: shared by the transfer threads.
struct DownloadRunner::AlbumRun {
  const DownloadJob& job;
  std::size_t index;
  const AlbumRef& album;
  std::vector<std::string> images;
  JobSummary& summary;
  std::atomic<std::size_t> next{0};
  std::size_t done = 0;  // under summary_mutex_
};

DownloadRunner::DownloadRunner(HttpClient& client, ImageSource& source, DownloadObserver& observer)
    : client_(client), source_(source), observer_(observer) {}

void DownloadRunner::request_stop() {
  stop_ = true;
  halt_ = true;
}

bool DownloadRunner::stop_requested() const { return stop_; }

template <typename Call>
void DownloadRunner::notify(Call call) {
  const std::lock_guard lock(observer_mutex_);
  if (observer_error_) return;
  try {
    call();
  } catch (...) {
    // Whoever listens has gone (a window that closed): nothing more to do.
    observer_error_ = std::current_exception();
    halt_ = true;
    stop_ = true;
  }
}

JobSummary DownloadRunner::run(const DownloadJob& job) {
  // Every request of this thread, the protocol's own included, hears the stop.
  const StopScope stop_scope(stop_);
  JobSummary summary;
  for (std::size_t index = 0; index < job.albums.size() && !halt_; ++index) {
    run_album(job, index, summary);
  }
  if (summary.end == JobSummary::End::Finished && stop_) summary.end = JobSummary::End::Stopped;
  notify([&] { observer_.job_ended(summary); });
  stop_ = false;
  halt_ = false;
  folders_named_.clear();
  if (observer_error_) std::rethrow_exception(std::exchange(observer_error_, nullptr));
  return summary;
}

void DownloadRunner::run_album(const DownloadJob& job, std::size_t index, JobSummary& summary) {
  const AlbumRef& album = job.albums[index];
  AlbumRun run{job, index, album, {}, summary};
  try {
    run.images = source_.list_images(album);
  } catch (...) {
    if (stop_) return;
    const std::string text = current_error_text();
    ImageReport report{index, {}, ImageOutcome::Failed, {}, 0, text, text, {}};
    ++summary.failed;
    summary.failures.push_back(report);
    if (job.stop_at_first_failure) {
      end_with_failure(summary, text + " (image list of album " + album.entry + ")");
    }
    return;
  }
  notify([&] { observer_.album_started(index, album, run.images.size()); });
  fetch_images(run);
  // Names given in the album reach the disk before the album counts as done;
  // until then a power cut loses a name (fetched again next time), never bytes
  // under a name, since each file was on disk before it was named. Once per
  // album rather than per file: the folder's sync is the dearer one.
  const bool failed = summary.end == JobSummary::End::Failed;
  try {
    if (job.durable) {
      for (const std::string& folder : folders_named_) sync_folder(folder);
    }
  } catch (...) {
    if (!failed) end_with_failure(summary, current_error_text() + " (album " + album.entry + ")");
    return;
  }
  folders_named_.clear();
  if (failed) return;
  notify([&] { observer_.album_done(index, run.done); });
  if (!stop_) ++summary.albums_done;
}

void DownloadRunner::fetch_images(AlbumRun& album) {
  const int transfers = std::clamp(album.job.transfers, 1, kMaxTransfers);
  const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(transfers),
                                                    album.images.size());
  const auto work = [this, &album] {
    for (std::size_t i = album.next++; i < album.images.size() && !halt_; i = album.next++) {
      fetch_one(album, i);
    }
  };
  if (threads <= 1) {
    work();
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) {
    pool.emplace_back([this, &work] {
      const StopScope stop_scope(stop_);
      work();
      client_.release_calling_thread();
    });
  }
  for (std::thread& thread : pool) thread.join();
}

void DownloadRunner::fetch_one(AlbumRun& album, std::size_t image_index) {
  const std::string& image_id = album.images[image_index];
  notify([&] { observer_.image_started(album.index, image_index, image_id); });
  if (halt_) return;  // an observer call failed
  StoreContext context{client_, source_, album.job, {}, {}, {}};
  context.folder_problem = [this](const std::string& text) {
    notify([&] { observer_.folder_problem(text); });
  };
  context.progress = [this, &image_id](std::int64_t bytes, std::int64_t total) {
    notify([&] { observer_.transfer_progress(image_id, bytes, total); });
  };
  context.named_in = [this](const std::string& folder) {
    const std::lock_guard lock(summary_mutex_);
    folders_named_.insert(folder);
  };
  try {
    const StoreResult result = store_image(context, album.index, album.album, image_id);
    record(album, result.report, result.stops_job);
  } catch (...) {
    const std::string text = current_error_text();
    ImageReport report{album.index, image_id, ImageOutcome::Failed, {}, 0, text, text, {}};
    if (stop_) {
      // Cut short by the stop: not the image's fault, and not done.
      report.reason = "stopped";
      report.display_text.clear();
      notify([&] { observer_.image_done(report); });
      return;
    }
    record(album, report, true);
  }
}

void DownloadRunner::record(AlbumRun& album, const ImageReport& report, bool stops_job) {
  {
    const std::lock_guard lock(summary_mutex_);
    JobSummary& summary = album.summary;
    ++album.done;
    switch (report.outcome) {
      case ImageOutcome::Stored:
        ++summary.stored;
        summary.bytes += report.bytes;
        break;
      case ImageOutcome::Skipped:
        ++summary.skipped;
        break;
      case ImageOutcome::Failed:
        ++summary.failed;
        summary.failures.push_back(report);
        if (stops_job && album.job.stop_at_first_failure && summary.end != JobSummary::End::Failed) {
          end_with_failure(summary, report.reason + " (image " + report.image_id + " of album " +
                                        album.album.entry + ")");
        }
        break;
    }
  }
  notify([&] { observer_.image_done(report); });
}

void DownloadRunner::end_with_failure(JobSummary& summary, const std::string& text) {
  summary.end = JobSummary::End::Failed;
  summary.failure = "Download stopped: " + text;
  halt_ = true;
}

}  // namespace pixhoard
