#pragma once
// Reports that name each image as its owner knows it on the service
// ("Travel/Paris/IMG_0001.JPG"), for a failure above all: a tee that fills
// ImageReport::file before the reports go on to the front end's observer.

#include <string>
#include <vector>

#include "download/download_job.h"

namespace pixhoard {

// "Folder/Sub/Album/file": the album's folders and name, then the file name;
// empty parts left out. "" when the album has no name (the old API).
std::string owner_path(const AlbumRef& album, const std::string& file_name);

class OwnerNamedReports : public DownloadObserver {
 public:
  // All three outlive the tee; `albums` are the job's.
  OwnerNamedReports(DownloadObserver& inner, const std::vector<AlbumRef>& albums,
                    ImageSource& source)
      : inner_(inner), albums_(albums), source_(source) {}

  void album_started(std::size_t album_index, const AlbumRef& album,
                     std::size_t image_count) override {
    inner_.album_started(album_index, album, image_count);
  }
  void image_started(std::size_t album_index, std::size_t image_index,
                     const std::string& image_id) override {
    inner_.image_started(album_index, image_index, image_id);
  }
  void transfer_progress(const std::string& image_id, std::int64_t bytes,
                         std::int64_t total) override {
    inner_.transfer_progress(image_id, bytes, total);
  }
  void image_done(const ImageReport& report) override;
  void album_done(std::size_t album_index, std::size_t images_done) override {
    inner_.album_done(album_index, images_done);
  }
  void folder_problem(const std::string& text) override { inner_.folder_problem(text); }
  void job_ended(const JobSummary& summary) override;

 private:
  ImageReport named(ImageReport report);

  DownloadObserver& inner_;
  const std::vector<AlbumRef>& albums_;
  ImageSource& source_;
};

}  // namespace pixhoard
