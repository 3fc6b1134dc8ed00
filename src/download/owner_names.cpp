#include "download/owner_names.h"

namespace pixhoard {

std::string owner_path(const AlbumRef& album, const std::string& file_name) {
  if (album.name.empty()) return {};
  std::string path;
  const auto add = [&path](const std::string& part) {
    if (!part.empty()) path += (path.empty() ? "" : "/") + part;
  };
  for (const std::string& folder : album.folders) add(folder);
  add(album.name);
  add(file_name);
  return path;
}

ImageReport OwnerNamedReports::named(ImageReport report) {
  if (!report.file.empty() || report.album_index >= albums_.size()) return report;
  const std::string file_name =
      report.image_id.empty() ? std::string() : source_.owner_file_name(report.image_id);
  report.file = owner_path(albums_[report.album_index], file_name);
  return report;
}

void OwnerNamedReports::image_done(const ImageReport& report) { inner_.image_done(named(report)); }

void OwnerNamedReports::job_ended(const JobSummary& summary) {
  JobSummary copy = summary;
  for (ImageReport& failure : copy.failures) failure = named(std::move(failure));
  inner_.job_ended(copy);
}

}  // namespace pixhoard
