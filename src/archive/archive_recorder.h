#pragma once
// Writes a run down in the archive index as the runner reports it, then passes
// each report on to the front end's observer. An album's files are recorded in
// one transaction when the album is done, after the runner has synced its
// folders: the index never claims a file that is not durably named. An album
// counts as listed completely only when every image of its list was stored or
// skipped. A failure of the index's own is told as a folder problem and the
// job goes on: what is on disk is whole, and the next run takes it in.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_records.h"
#include "download/download_job.h"
#include "service/incomplete_list.h"

namespace pixhoard {

class ArchiveIndex;
class RunMemory;

class ArchiveRecorder : public DownloadObserver {
 public:
  // Everything given outlives the recorder; `run_id` is the index's run.
  // `incomplete_lists`: lists the run was given incomplete, each a failure of
  // the run, which is then recorded as failed. `first_album_recorded`, when
  // given, is called once, when the first album's record is committed.
  ArchiveRecorder(DownloadObserver& inner, ArchiveIndex& index, RunMemory& memory,
                  const DownloadJob& job, std::int64_t run_id,
                  std::vector<IncompleteList> incomplete_lists = {},
                  std::function<void()> first_album_recorded = {});

  void album_started(std::size_t album_index, const AlbumRef& album,
                     std::size_t image_count) override;
  void image_started(std::size_t album_index, std::size_t image_index,
                     const std::string& image_id) override;
  void transfer_progress(const std::string& image_id, std::int64_t bytes,
                         std::int64_t total) override;
  void image_done(const ImageReport& report) override;
  void album_done(std::size_t album_index, std::size_t images_done) override;
  void album_unchanged(std::size_t album_index, const AlbumRef& album,
                       std::size_t files) override;
  void folder_problem(const std::string& text) override;
  void job_ended(const JobSummary& summary) override;

 private:
  // The album's own fields as the album list gave them; not when it was listed.
  static IndexedAlbum album_row(const AlbumRef& album);
  void record_album(std::size_t album_index);
  void record_image(const AlbumRef& album, const ImageReport& report, std::int64_t now);
  std::int64_t images_not_tried() const;

  DownloadObserver& inner_;
  ArchiveIndex& index_;
  RunMemory& memory_;
  const DownloadJob& job_;
  const std::int64_t run_id_;
  const std::vector<IncompleteList> incomplete_lists_;
  std::map<std::size_t, std::vector<ImageReport>> reports_;  // by album, until it is done
  // The albums begun (or found unchanged), and how many images of those done
  // were never reached: a run that ends early says how much is left.
  std::map<std::size_t, std::size_t> begun_;  // album: its images
  std::set<std::size_t> reached_;
  std::int64_t not_tried_ = 0;
  std::function<void()> first_album_recorded_;  // emptied once called
};

}  // namespace pixhoard
