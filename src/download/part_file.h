#pragma once
// A file that receives a download beside its final place and takes that place
// only once it is whole: a name in the folder is never a broken file.

#include <cstdio>
#include <string>

namespace pixhoard {

class PartFile {
 public:
  // Creates a new, empty file in `folder` with a hidden name made from
  // `final_name` that no image of the service is given. Throws std::runtime_error.
  PartFile(const std::string& folder, const std::string& final_name);
  // Removes the file unless commit() has moved it into place.
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  std::FILE* stream() { return stream_; }
  const std::string& path() const { return path_; }

  // Flushes and closes the file, then renames it over `target` in one step, so
  // `target` holds either its old content or the whole new one. Throws
  // std::runtime_error; the part file is removed on every path out.
  void commit(const std::string& target);

 private:
  void discard() noexcept;

  std::string path_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

}  // namespace pixhoard
