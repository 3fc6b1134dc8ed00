/*
 * Sets up the archive index for one download job. In one transaction it records the account, the
 * album list and a new run, then builds the indexed image source and recorder that the runner uses
 * in place of the front end's own. One constructor opens the index itself; the other takes an
 * index already opened for writing.
 */
#include "archive/archive_run.h"

#include <ctime>

#include "archive/archive_gate.h"

namespace pixhoard {

ArchiveRun::ArchiveRun(const DownloadJob& job, ImageSource& source, DownloadObserver& observer,
                       const ArchiveRunOptions& options)
    : ArchiveRun(std::make_unique<ArchiveIndex>(job.output_folder, ArchiveIndex::Access::Write),
                 job, source, observer, options) {}

ArchiveRun::ArchiveRun(std::unique_ptr<ArchiveIndex> index, const DownloadJob& job,
                       ImageSource& source, DownloadObserver& observer,
                       const ArchiveRunOptions& options)
    : index_(std::move(index)) {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  std::int64_t run_id = 0;
  {
    ArchiveIndex::Transaction transaction(*index_);
    // Another account's album list says nothing of what this folder's account deleted.
    const std::optional<IndexedAccount> before = index_->account();
    // The accounts count as the same when either user is unknown; only two different known users
    // differ.
    const bool same_account = !before || before->user.empty() || options.account.user.empty() ||
                              before->user == options.account.user;
    if (!options.account.protocol.empty()) index_->set_account(options.account);
    // An album missing from a list cut short may still be on the service.
    if (options.album_keys && same_account && options.incomplete_lists.empty()) {
      index_->record_album_list(*options.album_keys, now);
    }
    run_id = index_->begin_run(now, options.full || job.overwrite);
    transaction.commit();
  }
  // Not following the service means RecordOnly, whatever else is set; otherwise a full or
  // overwriting job lists every album.
  IndexedImageSource::Mode mode = IndexedImageSource::Mode::Follow;
  if (!options.follow_service) mode = IndexedImageSource::Mode::RecordOnly;
  else if (options.full || job.overwrite) mode = IndexedImageSource::Mode::ListAll;
  source_ = std::make_unique<IndexedImageSource>(source, *index_, memory_, mode,
                                                 job.sidecars && !job.dry_run, options.notice);
  std::function<void()> album_recorded;
  // The settings are told only for a remembered archive that held no album yet.
  if (options.remembered && !index_->holds_album()) {
    album_recorded = [this] { remember_album_held(index_->output_folder(), index_->archive_id()); };
  }
  recorder_ = std::make_unique<ArchiveRecorder>(observer, *index_, memory_, job, run_id,
                                                options.incomplete_lists, std::move(album_recorded));
}

ArchiveRun::~ArchiveRun() = default;

}  // namespace pixhoard
