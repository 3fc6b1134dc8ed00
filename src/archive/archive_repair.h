#pragma once
// A repair of what a verify found at fault: the albums of the damaged or
// missing files and of the missing sidecars fetched again through the
// archive, every image listed afresh, as a full fetch of those albums would,
// so that what comes is recorded as any fetch records it; then each fault
// held to its record again. What is left of a damaged file waits aside until
// a whole one has taken its place (RepairAside). Both front ends repair
// through this.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_index.h"
#include "archive/archive_verify.h"
#include "archive/repair_aside.h"
#include "download/download_job.h"
#include "service/incomplete_list.h"

namespace pixhoard {

class DownloadRunner;
class HttpClient;
class ImageSource;

// What the fetch needs, from a front end that has signed in.
struct RepairFetch {
  HttpClient* client = nullptr;
  ImageSource* source = nullptr;
  DownloadObserver* observer = nullptr;
  std::vector<AlbumRef> listed;  // the service's whole album list
  IndexedAccount account;
  bool follow_service = true;  // off on the old API, as for a fetch
  int transfers = 1;
  std::function<void(const std::string&)> notice;
  // The lists the service gave incomplete: nothing is marked gone on their strength.
  std::vector<IncompleteList> incomplete_lists;
  // The runner while it runs, then null: a front end's stop reaches it.
  std::function<void(DownloadRunner*)> on_runner;
};

struct RepairedFile {
  FileCheck check;  // as it is now, its detail saying how it came out
  bool whole = false;
};

struct RepairedSidecar {
  SidecarFinding finding;
  bool whole = false;
};

struct RepairResult {
  std::vector<RepairedFile> files;
  std::vector<RepairedSidecar> sidecars;
  bool all_whole() const;
};

class ArchiveRepair {
 public:
  // Opens the index for writing (the folder's lock) and puts back first what
  // a killed repair left aside. Throws ArchiveBusy or ArchiveIndexError.
  ArchiveRepair(const std::string& folder, const VerifyReport& report);
  ~ArchiveRepair();
  ArchiveRepair(const ArchiveRepair&) = delete;
  ArchiveRepair& operator=(const ArchiveRepair&) = delete;

  // The albums to fetch again; none: no sign-in is needed.
  const std::set<std::string>& album_keys() const { return album_keys_; }
  // The albums of album_keys() in the service's list, as a job takes them.
  std::vector<AlbumRef> albums_to_fetch(const std::vector<AlbumRef>& listed) const;

  // Moves what is left of the damaged files aside and fetches their albums
  // again; the index goes to the run. Once only.
  JobSummary fetch(RepairFetch& fetch);
  // Each fault of the report against its record as the fetch left it: a
  // file the service changed has its new size and MD5 there, a file it
  // renamed its new path.
  RepairResult check_again();

 private:
  std::string folder_;
  VerifyReport report_;
  std::set<std::string> album_keys_;
  std::unique_ptr<ArchiveIndex> writer_;
  RepairAside aside_;
};

}  // namespace pixhoard
