#pragma once
// A file that receives a download beside its final place and takes that place
// only once it is whole and on disk: a name in the folder is never a broken file.

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace pixhoard {

class StaleParts;

class PartFile {
 public:
  // Creates a new, empty file in `folder` with a hidden name made from
  // `final_name` that no image of the service is given. Throws std::runtime_error.
  PartFile(const std::string& folder, const std::string& final_name);
  // Takes over a part file already open for writing at `path` (a resumed one).
  PartFile(std::string path, std::FILE* stream);
  // Removes the file unless commit() has moved it into place.
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  std::FILE* stream() { return stream_; }
  const std::string& path() const { return path_; }

  // Flushes the file and, when `durable`, waits until its bytes are on disk;
  // then gives it the name `target` in one step, so `target` holds either its
  // old content or the whole new one. Without `replace` an existing `target`
  // is left alone and false comes back: in one step where the file system
  // can (renameat2's RENAME_NOREPLACE, else a hard link), else by a look and a
  // rename (exFAT, FAT, NTFS through FUSE, SMB without Unix extensions), which
  // the archive's lock on the output folder keeps to this run. Throws
  // std::runtime_error. The part file is gone on every path out but one: a
  // cut between a link and the part's unlink leaves it as a second name of
  // the image, which remove_stale() takes away.
  bool commit(const std::string& target, bool replace, bool durable);

  // Closes the file and leaves it where it is, for a later run to go on with.
  // False when its last bytes could not be written.
  bool keep();

  // Removes part files of `final_name` in `folder` that a run which ended
  // without cleaning up (killed, power cut) left behind. Only names this class
  // makes, and none that a PartFile of this process has open. `known`: the
  // folder as read once for its album; nullptr reads it now.
  static void remove_stale(const std::string& folder, const std::string& final_name,
                           StaleParts* known = nullptr);

 private:
  void discard() noexcept;

  std::string path_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

// The part files a killed run left in one folder, from one reading of it, for
// a whole album: PartFile::remove_stale for each of its images without reading
// the folder again each time. Safe to share between threads.
class StaleParts {
 public:
  explicit StaleParts(const std::string& folder);
  // As PartFile::remove_stale(folder, final_name).
  void remove(const std::string& final_name);

 private:
  std::string folder_;
  std::mutex mutex_;
  std::multimap<std::string, std::string> by_prefix_;  // a final name's prefix: its parts
};

// Waits until the folder's entries (names given by commit) are on disk. Throws
// std::runtime_error.
void sync_folder(const std::string& folder);

}  // namespace pixhoard
