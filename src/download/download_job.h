#pragma once
// A download job and what it tells about itself as it runs: the job as given,
// one report per image, the summary at the end, and the observer that hears
// each of them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "service/image_source.h"

namespace pixhoard {

class SidecarLedger;

struct DownloadJob {
  std::vector<AlbumRef> albums;
  std::string output_folder;
  bool overwrite = false;
  int transfers = 1;                  // images at once, 1..16
  bool stop_at_first_failure = true;  // false: report a failed image and go on
  bool dry_run = false;               // locate and decide stored/skipped, write nothing
  // Keep what the owner wrote (title, caption, keywords, place) in an XMP
  // sidecar beside each photo; only the current API gives any.
  bool sidecars = true;
  // What was last written beside each photo (the archive index); without it a
  // run writes only sidecars that are missing and never replaces one.
  SidecarLedger* sidecar_ledger = nullptr;
  // Files and folders reach the disk before the job says they are stored. Only
  // the benchmark turns this off, to measure what it costs; no front end does.
  bool durable = true;
};

enum class ImageOutcome { Stored, Skipped, Failed };  // dry run: Stored means "would be fetched"

struct ImageReport {
  std::size_t album_index = 0;
  std::string image_id;
  ImageOutcome outcome = ImageOutcome::Failed;
  std::string path;          // the file's full path (stored or skipped), when known
  std::int64_t bytes = 0;    // bytes stored
  std::string reason;        // why failed or skipped, one line
  std::string display_text;  // the window's text for the image; empty for one cut short by a stop
  // The image as its owner knows it: folders, album and file name on the
  // service ("Travel/Paris/IMG_0001.JPG"); empty when not known.
  std::string file;
};

struct JobSummary {
  enum class End { Finished, Stopped, Failed };  // Failed: cut short by an error
  End end = End::Finished;
  std::size_t albums_done = 0, stored = 0, skipped = 0, failed = 0;
  std::int64_t bytes = 0;
  std::string failure;                // End::Failed: the "Download stopped: ..." text
  std::vector<ImageReport> failures;  // every failed image (and album list that failed)
};

// Every call is serialised by the runner (never two at once), from the
// runner's thread or a transfer thread. A call that throws stops the job; the
// runner then calls nothing more and run() throws that exception.
class DownloadObserver {
 public:
  virtual ~DownloadObserver() = default;
  virtual void album_started(std::size_t /*album_index*/, const AlbumRef& /*album*/,
                             std::size_t /*image_count*/) {}
  virtual void image_started(std::size_t /*album_index*/, std::size_t /*image_index*/,
                             const std::string& /*image_id*/) {}
  virtual void transfer_progress(const std::string& /*image_id*/, std::int64_t /*bytes*/,
                                 std::int64_t /*total: -1 unknown*/) {}
  virtual void image_done(const ImageReport& /*report*/) {}
  // After an album's images, also when a stop cut them short (not after an
  // error that ends the job). `images_done`: those that reached an outcome.
  virtual void album_done(std::size_t /*album_index*/, std::size_t /*images_done*/) {}
  // An album the source found whole on disk as the service has it: `files`
  // files, all already there, told once in place of album_started, each
  // image_done and album_done.
  virtual void album_unchanged(std::size_t /*album_index*/, const AlbumRef& /*album*/,
                               std::size_t /*files*/) {}
  virtual void folder_problem(const std::string& /*text*/) {}
  virtual void job_ended(const JobSummary& /*summary*/) {}
};

}  // namespace pixhoard
