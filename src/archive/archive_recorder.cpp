/*
 * Sits between the download job and another observer, passing every event on while recording what
 * happened in the archive index. Image reports are kept per album until the album ends. Then the
 * album, its stored and skipped images and its listing go into the index in one transaction,
 * marked as listed only when every listed image got a report and none failed. At the job's end the
 * run's outcome, failures and count of images never tried are written, and the index is closed
 * before the inner observer hears of the end. Index errors become folder_problem messages, and the
 * run goes on.
 */
#include "archive/archive_recorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <utility>

#include "archive/archive_index.h"
#include "archive/file_md5.h"
#include "archive/run_memory.h"
#include "download/store_paths.h"
#include "service/album_info.h"

namespace pixhoard {
namespace {

// The file's size without following links, or -1 when it is missing or no regular file (a link, a
// folder).
std::int64_t regular_size(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

RunOutcome outcome_of(const JobSummary& summary) {
  switch (summary.end) {
    case JobSummary::End::Finished:
      return RunOutcome::Finished;
    case JobSummary::End::Stopped:
      return RunOutcome::Stopped;
    // Failed, like any value not listed, falls through to RunOutcome::Failed.
    case JobSummary::End::Failed:
      break;
  }
  return RunOutcome::Failed;
}

}  // namespace

ArchiveRecorder::ArchiveRecorder(DownloadObserver& inner, ArchiveIndex& index, RunMemory& memory,
                                 const DownloadJob& job, std::int64_t run_id,
                                 std::vector<IncompleteList> incomplete_lists,
                                 std::function<void()> first_album_recorded)
    : inner_(inner),
      index_(index),
      memory_(memory),
      job_(job),
      run_id_(run_id),
      incomplete_lists_(std::move(incomplete_lists)),
      first_album_recorded_(std::move(first_album_recorded)) {}

void ArchiveRecorder::album_started(std::size_t album_index, const AlbumRef& album,
                                    std::size_t image_count) {
  // begun_ keeps albums started and not yet done, with their expected image count; whatever is
  // left at the job's end was cut short.
  begun_[album_index] = image_count;
  reached_.insert(album_index);
  inner_.album_started(album_index, album, image_count);
}

void ArchiveRecorder::image_started(std::size_t album_index, std::size_t image_index,
                                    const std::string& image_id) {
  inner_.image_started(album_index, image_index, image_id);
}

void ArchiveRecorder::transfer_progress(const std::string& image_id, std::int64_t bytes,
                                        std::int64_t total) {
  inner_.transfer_progress(image_id, bytes, total);
}

void ArchiveRecorder::image_done(const ImageReport& report) {
  // Kept until album_done records the album; failed reports count too.
  reports_[report.album_index].push_back(report);
  inner_.image_done(report);
}

void ArchiveRecorder::album_done(std::size_t album_index, std::size_t images_done) {
  if (const auto begun = begun_.find(album_index); begun != begun_.end()) {
    // For example, an album started with 10 images and done with 7 adds 3 to not_tried_.
    if (begun->second > images_done) not_tried_ += static_cast<std::int64_t>(begun->second - images_done);
    begun_.erase(begun);
  }
  if (album_index < job_.albums.size()) {
    try {
      record_album(album_index);
    } catch (const std::exception& e) {
      // The files are whole on disk: the next run finds and takes them in.
      inner_.folder_problem("The archive index could not record the album " +
                            job_.albums[album_index].entry + ": " + e.what());
    }
  }
  // The album's reports are dropped and its run memory forgotten whether or not the recording
  // succeeded.
  reports_.erase(album_index);
  if (album_index < job_.albums.size()) memory_.forget_album(job_.albums[album_index].id);
  inner_.album_done(album_index, images_done);
}

void ArchiveRecorder::album_unchanged(std::size_t album_index, const AlbumRef& album,
                                      std::size_t files) {
  reached_.insert(album_index);
  try {
    // Its files and listing stand as they are; only a folder renamed above it
    // without a change of the album itself leaves something to write.
    const std::optional<IndexedAlbum> before = index_.album(album.id);
    IndexedAlbum row = album_row(album);
    // Nothing is written for an album the index does not hold yet. Otherwise a write happens only
    // when the name or service path changed, and it keeps listed_at and sidecars_written from
    // before.
    if (before && (before->name != row.name || before->service_path != row.service_path)) {
      row.listed_at = before->listed_at;
      row.sidecars_written = before->sidecars_written;
      index_.put_album(row);
    }
  } catch (const std::exception& e) {
    inner_.folder_problem("The archive index could not record the album " + album.entry + ": " +
                          e.what());
  }
  inner_.album_unchanged(album_index, album, files);
}

void ArchiveRecorder::folder_problem(const std::string& text) { inner_.folder_problem(text); }

void ArchiveRecorder::job_ended(const JobSummary& summary) {
  RunRecord run;
  run.id = run_id_;
  run.ended = static_cast<std::int64_t>(std::time(nullptr));
  run.outcome = outcome_of(summary);
  run.stored = static_cast<std::int64_t>(summary.stored);
  run.skipped = static_cast<std::int64_t>(summary.skipped);
  run.failed = static_cast<std::int64_t>(summary.failed);
  run.bytes = summary.bytes;
  run.failure = summary.failure;
  // A run that could not see the whole account has not backed it up.
  if (!incomplete_lists_.empty() && run.outcome == RunOutcome::Finished) {
    run.outcome = RunOutcome::Failed;
    // The first incomplete list's text becomes the run's failure.
    run.failure = incomplete_lists_.front().text();
  }
  try {
    // The end, the failures and the not-tried count commit together or not at all.
    ArchiveIndex::Transaction transaction(index_);
    index_.end_run(run);
    for (const ImageReport& failure : summary.failures) {
      const std::string album_key =
          failure.album_index < job_.albums.size() ? job_.albums[failure.album_index].id : "";
      index_.add_failure(run_id_, {album_key, failure.image_id, failure.file, failure.reason});
    }
    for (const IncompleteList& list : incomplete_lists_) {
      // An incomplete list is recorded as a failure with empty album and image keys, the list in
      // the file's place.
      index_.add_failure(run_id_, {"", "", list.list, list.text()});
    }
    // A finished run gets no count, which the index reads as unknown.
    if (summary.end != JobSummary::End::Finished) index_.set_not_tried(run_id_, images_not_tried());
    transaction.commit();
  } catch (const std::exception& e) {
    inner_.folder_problem(std::string("The archive index could not record how the run ended: ") +
                          e.what());
  }
  // Whoever hears the end may start the next run on the folder straight away.
  index_.close();
  inner_.job_ended(summary);
}

std::int64_t ArchiveRecorder::images_not_tried() const {
  std::int64_t images = not_tried_;
  // Begun and cut short by an error: the images that reached no outcome.
  for (const auto& [album_index, count] : begun_) {
    const auto reports = reports_.find(album_index);
    // For example, an album begun with 12 images that has 5 reports adds 7.
    const std::size_t done = reports == reports_.end() ? 0 : reports->second.size();
    if (count > done) images += static_cast<std::int64_t>(count - done);
  }
  // Never reached: as many as the album list gave (none when it gave no count).
  for (std::size_t album_index = 0; album_index < job_.albums.size(); ++album_index) {
    if (reached_.count(album_index) == 0) {
      // A negative count from the album list is clamped to 0.
      images += std::max<std::int64_t>(0, job_.albums[album_index].image_count.value_or(0));
    }
  }
  return images;
}

IndexedAlbum ArchiveRecorder::album_row(const AlbumRef& album) {
  IndexedAlbum row;
  row.key = album.id;
  row.name = album.name.empty() ? album.entry : album.name;
  row.service_path = joined_folders(album.folders);
  row.local_path = album_folder(album);
  row.last_updated = album.last_updated;
  row.images_last_updated = album.images_last_updated;
  row.image_count = album.image_count;
  return row;
}

void ArchiveRecorder::record_album(std::size_t album_index) {
  const AlbumRef& album = job_.albums[album_index];
  const std::vector<ImageReport>& reports = reports_[album_index];
  // take_listing hands over the listing held for the album, if any.
  const std::optional<std::vector<std::string>> listing = memory_.take_listing(album.id);
  const auto now = static_cast<std::int64_t>(std::time(nullptr));

  ArchiveIndex::Transaction transaction(index_);
  index_.put_album(album_row(album));

  // Complete needs a listing and one report per listed image, and no failure. A listing of 20 with
  // 19 reports is not complete.
  bool complete = listing.has_value() && reports.size() == listing->size();
  for (const ImageReport& report : reports) {
    if (report.outcome == ImageOutcome::Failed) {
      complete = false;
      continue;
    }
    if (!report.path.empty()) record_image(album, report, now);
  }
  // The listing is recorded even when the album is not complete, so the seen and gone marks follow
  // every listing.
  if (listing) index_.record_listing(album.id, *listing, now);
  std::optional<std::int64_t> listed_at;
  bool sidecars_written = false;
  if (complete) {
    listed_at = now;
    sidecars_written = job_.sidecars && !job_.dry_run;
  }
  // An incomplete album gets no listed_at. Sidecars count as written only when the job wrote them
  // and was no dry run.
  index_.set_album_listed(album.id, listed_at, sidecars_written);
  transaction.commit();
  // std::exchange empties the callback before it runs, so it runs once, after the first album's
  // transaction has committed.
  if (first_album_recorded_) std::exchange(first_album_recorded_, {})();
}

void ArchiveRecorder::record_image(const AlbumRef& album, const ImageReport& report,
                                   std::int64_t now) {
  const std::string prefix = index_.output_folder() + "/";
  // Only files under the output folder are recorded, by their path relative to it: "/out/A/x.jpg"
  // under "/out" becomes "A/x.jpg".
  if (report.path.compare(0, prefix.size(), prefix) != 0) return;
  const std::string local = report.path.substr(prefix.size());
  const std::int64_t size = regular_size(report.path);
  if (size < 0) return;  // never claim what is not there

  const std::optional<IndexedImage> before = index_.image(album.id, report.image_id);
  const std::optional<LocatedImage> located = memory_.located(album.id, report.image_id);
  if (report.outcome == ImageOutcome::Skipped && before && before->local_path == local &&
      before->size == size) {
    return;  // as the index has it; a listing updates when it was seen
  }
  std::string md5;
  // The known MD5 is taken without reading the file when this run stored it, or when the run
  // memory says it was checked against the bytes on disk.
  if (located && !located->md5.empty() &&
      (report.outcome == ImageOutcome::Stored || located->md5_on_disk)) {
    md5 = located->md5;  // checked against the bytes by the store, or by adoption
  } else {
    md5 = file_md5(report.path);
    // A file that was there already with other bytes than the service's is not this image.
    if (located && !located->md5.empty() && md5 != located->md5) return;
  }
  IndexedImage image;
  image.album_key = album.id;
  image.key = report.image_id;
  // Without a located image the name is the file's own name; rfind gives npos when there is no
  // '/', and npos + 1 is 0, so the whole path is used.
  image.service_name = located ? located->service_name : local.substr(local.rfind('/') + 1);
  image.local_path = local;
  image.size = size;
  image.md5 = md5;
  image.taken = located ? located->taken : std::nullopt;
  // An image recorded before keeps its first_stored and last_seen; a new one gets now for both.
  image.first_stored = before ? before->first_stored : now;
  image.last_seen = before ? before->last_seen : now;
  index_.put_image(image);
}

}  // namespace pixhoard
