/*
 * Runs the sidecar step for one stored photo: it works out the index's relative name for the
 * sidecar, recalls what the ledger holds for that name, hands that memory to update_sidecar and
 * reports the outcome through the context's callbacks. The ledger is written before the notice
 * goes to folder_problem.
 */
#include "download/sidecar_step.h"

#include "download/sidecar_ledger.h"
#include "download/sidecar_update.h"

namespace pixhoard {
namespace {

// "<output>/Travel/IMG_1.JPG" -> "Travel/IMG_1.JPG.xmp", as the index names files.
std::string local_sidecar_path(const std::string& output_folder, const std::string& file_path) {
  std::string local = file_path;
  // Only a path that starts with the output folder is made relative, so "/out/Travel/IMG_1.JPG"
  // with "/out" becomes "Travel/IMG_1.JPG"; any other path is kept whole.
  if (local.compare(0, output_folder.size(), output_folder) == 0) {
    local.erase(0, output_folder.size());
    while (!local.empty() && local.front() == '/') local.erase(0, 1);
  }
  return local + ".xmp";
}

}  // namespace

void keep_sidecar(const StoreContext& context, const AlbumRef& album, const std::string& image_id,
                  const std::string& file_path, const ImageMetadata& metadata) {
  const DownloadJob& job = context.job;
  if (!job.sidecars || job.dry_run || metadata.image_key.empty()) return;
  const std::string local_path = local_sidecar_path(job.output_folder, file_path);
  SidecarLedger* ledger = job.sidecar_ledger;
  // Without a ledger every run starts from an empty memory, so only the sidecar's own content
  // decides whether it is Pixhoard's.
  const SidecarMemory memory = ledger ? ledger->recall(local_path) : SidecarMemory{};
  const SidecarUpdate update = update_sidecar(file_path, metadata, memory, job.durable, context.stale_parts);
  // named_in gets the photo's folder, everything before the last '/'; with no '/' the substr gets
  // the whole path.
  if (update.action == SidecarUpdate::Action::Written && context.named_in) {
    context.named_in(file_path.substr(0, file_path.rfind('/')));
  }
  // The ledger is written only when the memory changed, and note receives both the old memory and
  // the update.
  if (ledger && update.memory != memory) {
    ledger->note(local_path, album.id, image_id, memory, update);
  }
  if (!update.notice.empty() && context.folder_problem) context.folder_problem(update.notice);
}

}  // namespace pixhoard
