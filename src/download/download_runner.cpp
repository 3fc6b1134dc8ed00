#include "download/download_runner.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "download/album_folder.h"
#include "download/image_store.h"
#include "download/owner_names.h"
#include "download/part_file.h"
#include "download/resumable_part.h"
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

// Where the store puts each album's files.
std::vector<std::string> album_paths(const DownloadJob& job) {
  std::vector<std::string> paths;
  for (const AlbumRef& album : job.albums) {
    paths.push_back(job.output_folder + "/" + album_folder(album));
  }
  return paths;
}

// Albums whose folder is theirs alone in this job: a listing of one album
// says nothing of another's parts beside it.
std::vector<bool> sole_folders(const std::vector<std::string>& paths) {
  std::map<std::string, int> uses;
  for (const std::string& path : paths) ++uses[path];
  std::vector<bool> sole;
  for (const std::string& path : paths) sole.push_back(uses[path] == 1);
  return sole;
}

}  // namespace

// One album of the job as it runs; every field under the runner's mutex_.
struct DownloadRunner::AlbumRun {
  std::vector<std::string> images;  // written once, when the list comes back; freed when done
  // Found whole on disk by the source: its file count, and no image to run.
  std::optional<std::size_t> kept;
  bool list_failed = false;
  std::string list_failure;
  bool announced = false;  // album_started has been told
  bool open_waits = false;  // its turn has been taken, to be opened by the album before it
  bool finished = false;   // album_done told, or no longer due
  std::size_t reported = 0;  // image_done calls made
  std::size_t done = 0;      // images that reached an outcome
  std::set<std::string> folders;  // names given in them still to reach the disk
  std::unique_ptr<StaleParts> stale_parts;  // written once, with the list
};

struct DownloadRunner::JobRun {
  const DownloadJob& job;
  AlbumQueue queue;
  std::vector<AlbumRun> albums;
  JobSummary summary;
  // Albums whose turn has been taken: album_started goes out in album order.
  std::size_t opened = 0;
  // An album whose list failed, in a job that stops at the first failure,
  // waiting to be opened until every album before it is done.
  std::optional<std::size_t> failed_list_waits = std::nullopt;
  std::vector<std::string> paths = album_paths(job);
  std::vector<bool> sole_folder = sole_folders(paths);
};

DownloadRunner::DownloadRunner(HttpClient& client, ImageSource& source, DownloadObserver& observer)
    : client_(client), source_(source), observer_(observer) {}

void DownloadRunner::request_stop() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    halt_ = true;
  }
  changed_.notify_all();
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
    request_stop();
  }
}

JobSummary DownloadRunner::run(const DownloadJob& job) {
  // Every request of this thread, the protocol's own included, hears the stop.
  const StopScope stop_scope(stop_);
  const auto transfers = static_cast<std::size_t>(std::clamp(job.transfers, 1, kMaxTransfers));
  JobRun run{job, AlbumQueue(job.albums.size(), transfers),
             std::vector<AlbumRun>(job.albums.size()), {}, 0};
  std::vector<std::thread> pool;
  pool.reserve(transfers - 1);
  for (std::size_t t = 1; t < transfers; ++t) {
    try {
      pool.emplace_back([this, &run] {
        const StopScope thread_stop_scope(stop_);
        work(run);
        client_.release_calling_thread();
      });
    } catch (const std::system_error&) {
      break;  // fewer transfers than asked, rather than none
    }
  }
  work(run);
  for (std::thread& thread : pool) thread.join();
  // Albums a stop cut short: their images in flight have all been told.
  for (std::size_t index = 0; index < run.albums.size(); ++index) {
    AlbumRun& album = run.albums[index];
    if (album.announced && !album.finished) {
      album.finished = true;
      finish_album(run, index);
    }
  }
  JobSummary summary = std::move(run.summary);
  if (summary.end == JobSummary::End::Finished && stop_) summary.end = JobSummary::End::Stopped;
  notify([&] { observer_.job_ended(summary); });
  stop_ = false;
  halt_ = false;
  if (observer_error_) std::rethrow_exception(std::exchange(observer_error_, nullptr));
  return summary;
}

void DownloadRunner::work(JobRun& run) {
  std::unique_lock lock(mutex_);
  while (!halt_) {
    const AlbumQueue::Task task = run.queue.next();
    switch (task.kind) {
      case AlbumQueue::Task::Kind::Finished:
        return;
      case AlbumQueue::Task::Kind::Wait:
        changed_.wait(lock);
        break;
      case AlbumQueue::Task::Kind::List:
        lock.unlock();
        read_list(run, task.album);
        lock.lock();
        break;
      case AlbumQueue::Task::Kind::Open:
        open_album(run, lock, task.album, false);
        break;
      case AlbumQueue::Task::Kind::Image:
        if (task.opens) {
          open_album(run, lock, task.album, true);
        } else {
          changed_.wait(lock, [&] { return halt_ || run.opened > task.album; });
        }
        if (halt_) break;
        lock.unlock();
        fetch_one(run, task.album, task.image);
        lock.lock();
        break;
    }
  }
}

void DownloadRunner::read_list(JobRun& run, std::size_t album_index) {
  std::vector<std::string> images;
  std::optional<std::size_t> kept;
  std::string failure;
  try {
    kept = source_.album_kept(run.job.albums[album_index]);
    if (!kept) images = source_.list_images(run.job.albums[album_index]);
  } catch (...) {
    failure = current_error_text();
  }
  // A list read whole tells which parts in the album's folder are still wanted;
  // one cut short tells nothing. A kept album's folder is not read at all.
  std::unique_ptr<StaleParts> stale_parts;
  if (failure.empty() && !kept && !run.job.dry_run) {
    if (run.sole_folder[album_index]) ResumablePart::remove_all_but(run.paths[album_index], images);
    // One reading of the folder for all its images: a read per image costs
    // the square of the album's size.
    stale_parts = std::make_unique<StaleParts>(run.paths[album_index]);
  }
  {
    const std::lock_guard lock(mutex_);
    AlbumRun& album = run.albums[album_index];
    if (failure.empty()) {
      run.queue.listed(album_index, images.size());
      album.images = std::move(images);
      album.kept = kept;
      album.stale_parts = std::move(stale_parts);
    } else {
      run.queue.list_failed(album_index);
      album.list_failed = true;
      album.list_failure = failure;
    }
  }
  changed_.notify_all();
}

void DownloadRunner::open_album(JobRun& run, std::unique_lock<std::mutex>& lock,
                                std::size_t album_index, bool with_image) {
  if (with_image) {
    // Its first image starts only once the album has been told started; after
    // a halt it may never be, and nothing more starts anyway.
    changed_.wait(lock, [&] { return halt_ || run.opened == album_index; });
    if (run.opened != album_index) return;
    open_one(run, lock, album_index, true);
  } else {
    // Nothing of it to fetch (kept whole, empty, or its list failed): its
    // turn is not waited for. Whoever opens the album before it opens this
    // one too, so that a thousand kept albums do not keep a thread each
    // waiting, all of them woken at every album.
    run.albums[album_index].open_waits = true;
  }
  open_waiting(run, lock);
}

void DownloadRunner::open_waiting(JobRun& run, std::unique_lock<std::mutex>& lock) {
  while (run.opened < run.albums.size() && run.albums[run.opened].open_waits &&
         open_one(run, lock, run.opened, false)) {
  }
}

bool DownloadRunner::open_one(JobRun& run, std::unique_lock<std::mutex>& lock,
                              std::size_t album_index, bool with_image) {
  AlbumRun& album = run.albums[album_index];
  const AlbumRef& ref = run.job.albums[album_index];
  // After a stop, nothing more starts, and a list the stop cut short is no failure.
  const bool list_failed = !halt_ && album.list_failed;
  if (list_failed && run.job.stop_at_first_failure && run.summary.albums_done != album_index) {
    // The albums before it end whole first, as with one transfer: their images
    // are all handed out, and some may not have begun yet. The last of them
    // to be counted done (kept or told done) opens it, and no album after it
    // opens before.
    run.failed_list_waits = album_index;
    return false;
  }
  // From here on it is being opened: nobody else takes it up while the
  // observer is told without the lock.
  album.open_waits = false;
  if (list_failed) {
    run.failed_list_waits.reset();
    ImageReport report{album_index, {}, ImageOutcome::Failed, {}, 0, album.list_failure,
                       album.list_failure, owner_path(ref, {})};
    ++run.summary.failed;
    run.summary.failures.push_back(report);
    if (run.job.stop_at_first_failure) {
      end_with_failure(run.summary,
                       album.list_failure + " (image list of album " + ref.entry + ")");
    }
  } else if (!halt_ && album.kept) {
    // Nothing of it runs: one report for the whole album, counted as its files.
    album.finished = true;
    run.summary.skipped += *album.kept;
    ++run.summary.albums_done;
    const std::size_t files = *album.kept;
    lock.unlock();
    notify([&] { observer_.album_unchanged(album_index, ref, files); });
    lock.lock();
  } else if (!halt_) {
    album.announced = true;
    const std::size_t count = album.images.size();
    lock.unlock();
    notify([&] { observer_.album_started(album_index, ref, count); });
    lock.lock();
  }
  ++run.opened;
  changed_.notify_all();
  if (!with_image && album.announced && !album.finished) {
    album.finished = true;
    lock.unlock();
    finish_album(run, album_index);
    lock.lock();
  }
  return true;
}

void DownloadRunner::fetch_one(JobRun& run, std::size_t album_index, std::size_t image_index) {
  // Written before the album's images were handed out, never again.
  const std::string& image_id = run.albums[album_index].images[image_index];
  notify([&] { observer_.image_started(album_index, image_index, image_id); });
  if (stop_) {
    // Told as started, so told as cut short: every started image has its report.
    record(run, {album_index, image_id, ImageOutcome::Failed, {}, 0, "stopped", {}, {}}, false,
           true);
    return;
  }
  StoreContext context{client_,
                       source_,
                       run.job,
                       {},
                       {},
                       {},
                       run.albums[album_index].stale_parts.get()};
  context.folder_problem = [this](const std::string& text) {
    notify([&] { observer_.folder_problem(text); });
  };
  context.progress = [this, &image_id](std::int64_t bytes, std::int64_t total) {
    notify([&] { observer_.transfer_progress(image_id, bytes, total); });
  };
  context.named_in = [this, &run, album_index](const std::string& folder) {
    const std::lock_guard lock(mutex_);
    run.albums[album_index].folders.insert(folder);
  };
  try {
    const StoreResult result =
        store_image(context, album_index, run.job.albums[album_index], image_id);
    record(run, result.report, result.stops_job, false);
  } catch (...) {
    const std::string text = current_error_text();
    ImageReport report{album_index, image_id, ImageOutcome::Failed, {}, 0, text, text, {}};
    if (stop_) {
      // Cut short by the stop: not the image's fault, and not done.
      report.reason = "stopped";
      report.display_text.clear();
      record(run, report, false, true);
      return;
    }
    record(run, report, true, false);
  }
}

void DownloadRunner::record(JobRun& run, ImageReport report, bool stops_job, bool stopped) {
  const std::size_t index = report.album_index;
  if (report.file.empty()) {
    report.file = owner_path(run.job.albums[index], source_.owner_file_name(report.image_id));
  }
  AlbumRun& album = run.albums[index];
  if (!stopped) {
    const std::lock_guard lock(mutex_);
    JobSummary& summary = run.summary;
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
        if (stops_job && run.job.stop_at_first_failure &&
            summary.end != JobSummary::End::Failed) {
          end_with_failure(summary, report.reason + " (image " + report.image_id + " of album " +
                                        run.job.albums[index].entry + ")");
        }
        break;
    }
  }
  notify([&] { observer_.image_done(report); });
  bool complete = false;
  {
    const std::lock_guard lock(mutex_);
    ++album.reported;
    complete = album.reported == album.images.size() && !album.finished;
    if (complete) album.finished = true;
  }
  if (complete) finish_album(run, index);
}

void DownloadRunner::finish_album(JobRun& run, std::size_t album_index) {
  AlbumRun& album = run.albums[album_index];
  std::set<std::string> folders;
  {
    const std::lock_guard lock(mutex_);
    folders = std::exchange(album.folders, {});
  }
  // Names given in the album reach the disk before the album counts as done;
  // until then a power cut loses a name (fetched again next time), never bytes
  // under a name, since each file was on disk before it was named. Once per
  // album rather than per file: the folder's sync is the dearer one.
  try {
    if (run.job.durable) {
      for (const std::string& folder : folders) sync_folder(folder);
    }
  } catch (...) {
    const std::string text = current_error_text();
    const std::lock_guard lock(mutex_);
    if (run.summary.end != JobSummary::End::Failed) {
      end_with_failure(run.summary, text + " (album " + run.job.albums[album_index].entry + ")");
    }
    return;
  }
  std::size_t done = 0;
  {
    const std::lock_guard lock(mutex_);
    // An error that ended the job ends the albums with it, untold.
    if (run.summary.end == JobSummary::End::Failed) return;
    done = album.done;
  }
  notify([&] { observer_.album_done(album_index, done); });
  source_.album_done(run.job.albums[album_index]);
  {
    std::unique_lock lock(mutex_);
    if (!stop_) ++run.summary.albums_done;
    // Every image of it has been told: a run holds only the albums in flight.
    std::vector<std::string>().swap(album.images);
    album.stale_parts.reset();
    // A failed list after it may have waited for it.
    if (run.failed_list_waits == run.summary.albums_done) open_waiting(run, lock);
  }
  changed_.notify_all();
}

void DownloadRunner::end_with_failure(JobSummary& summary, const std::string& text) {
  summary.end = JobSummary::End::Failed;
  summary.failure = "Download stopped: " + text;
  halt_ = true;
  changed_.notify_all();
}

}  // namespace pixhoard
