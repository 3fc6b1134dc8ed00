#pragma once
// The part file of one image kept across runs, so that a big file cut off (a
// dropped connection, a stop, a killed process) goes on from where it was:
// named from the image's key beside the image's place, so two images of one
// name never share one, with a small record beside it of the file it belongs
// to (size and MD5 as the service gives them) and of the bytes it holds. A
// part whose record is missing or names another file, that is shorter than
// recorded, longer than a finished record says, or whose first bytes changed,
// is started again from empty. A killed run leaves bytes past the last record:
// those are cut off and fetched again.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/part_file.h"
#include "net/http_client.h"

namespace pixhoard {

// Whether the file is big enough, and described well enough (size and MD5
// to check the whole against), to keep its part across runs.
bool worth_resuming(std::optional<std::int64_t> size, const std::string& md5);

class ResumablePart {
 public:
  // Opens or makes the part of `image_key` in `folder`, for a file of `size`
  // bytes with MD5 `md5` (lower-case hex). Throws std::runtime_error.
  ResumablePart(const std::string& folder, const std::string& image_key, std::int64_t size,
                std::string md5);
  // Without commit() or discard(), keeps the part and records the bytes it holds.
  ~ResumablePart();
  ResumablePart(const ResumablePart&) = delete;
  ResumablePart& operator=(const ResumablePart&) = delete;

  PartFile& file() { return *part_; }
  // Bytes already held: where the transfer goes on ("Range: bytes=<offset>-").
  std::int64_t offset() const { return offset_; }
  // For RequestOptions::on_reply: a 206 that starts at offset() goes on; a 200
  // (a server that ignores ranges) starts over at byte 0; a 206 from elsewhere
  // throws, and the part is then dropped.
  void on_reply(int status, const HttpError::Headers& headers);
  // For progress: records the bytes held now and then (`bytes` of this reply's
  // body so far), so that a killed run loses little.
  void progress(std::int64_t bytes);

  // Runs `transfer` with `options` made to ask for the bytes still missing (or
  // runs nothing when none are): a Range header, on_reply and progress. A
  // server that cannot give the range asked for drops the part.
  void fetch(const std::function<void(const RequestOptions&)>& transfer, RequestOptions options);

  // The whole file checked and named: the record goes, see PartFile::commit.
  bool commit(const std::string& target, bool replace, bool durable);
  // Drops the part and its record: its bytes are of no use.
  void discard();

  // The part's path for `image_key` in `folder`, and its record's.
  static std::string path_for(const std::string& folder, const std::string& image_key);
  // Removes the part and record of an image no longer wanted.
  static void remove(const std::string& folder, const std::string& image_key);
  // Removes from `folder` every part and record whose key is not in `keys`, the
  // whole image list of the one album kept there. Only regular files named as
  // parts go; a folder that cannot be read is left as it is.
  static void remove_all_but(const std::string& folder, const std::vector<std::string>& keys);

 private:
  void start_over();
  void write_record(std::int64_t length, bool finished);

  std::string path_;
  std::string record_path_;
  std::int64_t size_;
  std::string md5_;
  std::int64_t offset_ = 0;
  std::int64_t recorded_ = 0;
  std::unique_ptr<PartFile> part_;
  bool done_ = false;
  bool broken_ = false;  // the server sent bytes from elsewhere
};

}  // namespace pixhoard
