/*
 * Repairs what a verify report found at fault. The constructor collects the albums of damaged or
 * missing files and of missing sidecars, and opens the index for writing. fetch moves the damaged
 * files aside and hands the index to an ArchiveRun over those albums. check_again then holds each
 * fault to its record. fetch gives the writer away, and check_again drops it before opening the
 * index to read, so fetch can run only once and check_again comes after it.
 */
#include "archive/archive_repair.h"

#include "archive/archive_run.h"
#include "download/download_runner.h"

namespace pixhoard {

// True only when every file and every sidecar came out whole; true as well when there were none.
bool RepairResult::all_whole() const {
  for (const RepairedFile& file : files) {
    if (!file.whole) return false;
  }
  for (const RepairedSidecar& sidecar : sidecars) {
    if (!sidecar.whole) return false;
  }
  return true;
}

ArchiveRepair::ArchiveRepair(const std::string& folder, const VerifyReport& report)
    : folder_(folder),
      report_(report),
      writer_(std::make_unique<ArchiveIndex>(folder, ArchiveIndex::Access::Write)),
      aside_(folder) {
  for (const FileCheck& check : report_.problems) album_keys_.insert(check.image.album_key);
  // An unreadable sidecar is someone else's file under the name: no run replaces it.
  for (const SidecarFinding& finding : report_.sidecar_findings) {
    if (finding.state == SidecarState::Missing) album_keys_.insert(finding.sidecar.album_key);
  }
  aside_.recover(*writer_);
}

ArchiveRepair::~ArchiveRepair() = default;

std::vector<AlbumRef> ArchiveRepair::albums_to_fetch(const std::vector<AlbumRef>& listed) const {
  std::vector<AlbumRef> albums;
  for (const AlbumRef& album : listed) {
    if (album_keys_.count(album.id) > 0) albums.push_back(album);
  }
  return albums;
}

JobSummary ArchiveRepair::fetch(RepairFetch& fetch) {
  // writer_ is moved into the run below, or reset when there is nothing to fetch, so a second call
  // finds it null.
  if (!writer_) throw std::logic_error("a repair fetches once");
  DownloadJob job;
  job.albums = albums_to_fetch(fetch.listed);
  if (job.albums.empty()) {
    writer_.reset();  // the service holds none of them any more: nothing to fetch
    return {};
  }
  job.output_folder = folder_;
  job.stop_at_first_failure = false;
  job.transfers = fetch.transfers;
  ArchiveRunOptions options;
  // Listed afresh: an album whose only fault is a lost sidecar passes the skip rule.
  options.full = true;
  options.follow_service = fetch.follow_service;
  options.account = fetch.account;
  // Every listed album, not only those fetched: an indexed album the list lacks counts as gone
  // from the service.
  options.album_keys.emplace();
  for (const AlbumRef& album : fetch.listed) options.album_keys->push_back(album.id);
  options.incomplete_lists = fetch.incomplete_lists;
  options.notice = fetch.notice;
  ArchiveRun archive(std::move(writer_), job, *fetch.source, *fetch.observer, options);
  job.sidecar_ledger = &archive.sidecar_ledger();

  // Files go aside only once the run is built, so no file has moved if building it throws.
  aside_.move_aside(report_.problems);
  DownloadRunner runner(*fetch.client, archive.source(), archive.observer());
  if (fetch.on_runner) fetch.on_runner(&runner);
  JobSummary summary;
  // on_runner hears null both on return and on an exception, so a front end never keeps the runner
  // past its life.
  try {
    summary = runner.run(job);
  } catch (...) {
    if (fetch.on_runner) fetch.on_runner(nullptr);
    throw;
  }
  if (fetch.on_runner) fetch.on_runner(nullptr);
  return summary;
}

RepairResult ArchiveRepair::check_again() {
  writer_.reset();
  ArchiveIndex index(folder_, ArchiveIndex::Access::Read);
  RepairResult result;
  for (const FileCheck& check : report_.problems) {
    const IndexedImage record =
        index.image(check.image.album_key, check.image.key).value_or(check.image);
    FileCheck again = check_file(index.full_path(record.local_path), record);
    const bool whole = again.result == FileCheck::Result::Whole;
    if (whole) {
      again.detail = record.md5 == check.image.md5 ? "whole again"
                                                   : "the service's file changed; recorded anew";
    } else if (record.gone_since) {
      again.detail = "gone from the service, nothing to fetch; " + again.detail;
    }
    // The copy set aside waits until a whole file has taken its place.
    aside_.settle(check.image.local_path, whole);
    result.files.push_back({again, whole});
  }
  for (const SidecarFinding& finding : report_.sidecar_findings) {
    // Findings that were no fault are left out of the result.
    if (!VerifyReport::is_fault(finding)) continue;
    const std::optional<SidecarRecord> record = index.sidecar(finding.sidecar.local_path);
    SidecarFinding again = finding;
    if (record) {
      again = check_sidecar_record(index.full_path(record->local_path), *record);
    } else {
      // The service keeps no title, caption, keywords or place for it any more.
      again.state = SidecarState::AsWritten;
      again.detail = "nothing left to keep in it";
    }
    const bool whole = again.state == SidecarState::AsWritten;
    // A sidecar back as written whose check gave no detail still says how it came out.
    if (whole && again.detail.empty()) again.detail = "as written";
    result.sidecars.push_back({again, whole});
  }
  return result;
}

}  // namespace pixhoard
