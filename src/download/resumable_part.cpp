/*
 * Keeps a big download's bytes across runs in a part file named from the image's key, with a small
 * text record beside it. The constructor opens or makes the part and checks the record against the
 * expected size and MD5 and against the part's first bytes. It then either goes on from the
 * recorded length or empties the part. fetch wraps a transfer with a Range header and the on_reply
 * and progress hooks, and progress rewrites the record every 32 MiB. The destructor writes a last
 * record unless commit or discard ended the part first.
 */
#include "download/resumable_part.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <set>
#include <stdexcept>
#include <string_view>

namespace pixhoard {
namespace {

// Smaller files are fetched again whole: a kept part would save little.
constexpr std::int64_t kResumeFrom = 1 << 20;
// How much of the part's start its record vouches for.
constexpr std::int64_t kHeadBytes = 64 * 1024;
// How often a transfer records the bytes it holds.
constexpr std::int64_t kRecordEvery = 32 << 20;
// Keys are cut to 100 bytes before hex_of, so a name carries at most 200 hex digits, and
// key_hex_of rejects longer ones.
constexpr std::size_t kKeyKept = 100;
constexpr char kMarker[] = "/.pixhoard-part-key-";
// The first line of every record: read_record treats a record whose first line differs as no
// record.
constexpr char kRecordVersion[] = "pixhoard part 1";

// Each byte becomes two lower-case hex digits, the only characters key_hex_of accepts in a name.
std::string hex_of(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const char c : text) {
    hex += kHex[static_cast<unsigned char>(c) >> 4];
    hex += kHex[static_cast<unsigned char>(c) & 0xf];
  }
  return hex;
}

std::runtime_error file_error(const std::string& what, const std::string& path, int error) {
  return std::runtime_error(what + " \"" + path + "\": " + std::strerror(error));
}

// MD5 of the file's first `length` bytes (at most kHeadBytes); "" when unreadable.
std::string head_md5(int fd, std::int64_t length) {
  // pread leaves the stream's position alone. A file shorter than the head returns 0 from pread,
  // so the result is "". A length of 0 hashes no bytes.
  std::string head(static_cast<std::size_t>(std::min(length, kHeadBytes)), '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
  return QCryptographicHash::hash(QByteArrayView(head.data(), static_cast<qsizetype>(head.size())),
                                  QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

// size and md5 name the file the part belongs to, length is the bytes vouched for, and head is
// their head_md5. finished is set by the destructor; a finished part must be exactly length bytes
// long.
struct Record {
  std::int64_t size = -1;
  std::string md5;
  std::int64_t length = -1;
  std::string head;
  bool finished = true;
};

// A record that cannot be read as a whole is no record.
std::optional<Record> read_record(const std::string& path) {
  // Fields must come in this order, each after its own name. A missing or misnamed field, or a
  // finished value other than 0 or 1, makes the whole record unusable.
  std::ifstream in(path);
  std::string version;
  if (!std::getline(in, version) || version != kRecordVersion) return std::nullopt;
  Record record;
  std::string name;
  int finished = -1;
  if (!(in >> name >> record.size) || name != "size") return std::nullopt;
  if (!(in >> name >> record.md5) || name != "md5") return std::nullopt;
  if (!(in >> name >> record.length) || name != "length") return std::nullopt;
  if (!(in >> name >> record.head) || name != "head") return std::nullopt;
  if (!(in >> name >> finished) || name != "finished" || (finished != 0 && finished != 1)) {
    return std::nullopt;
  }
  record.finished = finished == 1;
  return record;
}

// The key's hex from a part's or record's file name; "" for any other name.
std::string_view key_hex_of(std::string_view name) {
  // The marker without its leading slash, since directory entries carry no folder. At most one
  // ".record" or ".record.new" ending is stripped, so a part and its records give the same hex.
  const std::string_view marker = kMarker + 1;
  if (name.substr(0, marker.size()) != marker) return {};
  name.remove_prefix(marker.size());
  for (const std::string_view suffix : {".record.new", ".record"}) {
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
      name.remove_suffix(suffix.size());
      break;
    }
  }
  if (name.empty() || name.size() % 2 != 0 || name.size() > 2 * kKeyKept) return {};
  for (const char c : name) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
  }
  return name;
}

// Content-Range "bytes <first>-<last>/<total>": the first byte, or -1.
std::int64_t range_start(const HttpError::Headers& headers) {
  // A missing header gives "", which sscanf cannot match, so the result is -1. For example, "bytes
  // 1048576-2097151/2097152" gives 1048576.
  long long first = -1;
  const std::string range = header_value(headers, "content-range");
  return std::sscanf(range.c_str(), "bytes %lld-", &first) == 1 ? first : -1;
}

}  // namespace

// For example, 2 MiB with an MD5 is resumed, while 500 KiB, or any size without an MD5, is fetched
// whole.
bool worth_resuming(std::optional<std::int64_t> size, const std::string& md5) {
  return size && *size >= kResumeFrom && !md5.empty();
}

std::string ResumablePart::path_for(const std::string& folder, const std::string& image_key) {
  return folder + kMarker + hex_of(image_key.substr(0, kKeyKept));
}

void ResumablePart::remove(const std::string& folder, const std::string& image_key) {
  const std::string path = path_for(folder, image_key);
  struct stat info {};
  // Only a regular file is removed under the part's name. The record is unlinked whatever it is.
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
  ::unlink((path + ".record").c_str());
}

void ResumablePart::remove_all_but(const std::string& folder,
                                   const std::vector<std::string>& keys) {
  // std::less<> lets the string_view from key_hex_of be looked up without building a string.
  std::set<std::string, std::less<>> wanted;
  for (const std::string& key : keys) wanted.insert(hex_of(key.substr(0, kKeyKept)));
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  // All names are read before any is removed. Each is checked and unlinked relative to the open
  // folder, without resolving the folder's path again.
  const int fd = ::dirfd(dir);
  std::vector<std::string> unwanted;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view hex = key_hex_of(entry->d_name);
    if (!hex.empty() && !wanted.contains(hex)) unwanted.emplace_back(entry->d_name);
  }
  for (const std::string& name : unwanted) {
    struct stat info {};
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
      ::unlinkat(fd, name.c_str(), 0);
    }
  }
  ::closedir(dir);
}

ResumablePart::ResumablePart(const std::string& folder, const std::string& image_key,
                             std::int64_t size, std::string md5)
    : path_(path_for(folder, image_key)),
      record_path_(path_ + ".record"),
      size_(size),
      md5_(std::move(md5)) {
  // Never through a link someone placed under the part's name.
  int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  // O_NOFOLLOW makes the open fail with ELOOP on a symbolic link. The link itself is unlinked and
  // the open is tried once more.
  if (fd < 0 && errno == ELOOP && ::unlink(path_.c_str()) == 0) {
    fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  if (fd < 0) throw file_error("Cannot create file", path_, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    // Anything but a regular file, such as a folder, is refused.
    throw file_error("Cannot create file", path_, EEXIST);
  }
  std::FILE* stream = ::fdopen(fd, "r+b");
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    throw file_error("Cannot write file", path_, error);
  }
  // From here part_ owns the stream. If the constructor throws later, destroying part_ removes the
  // uncommitted part.
  part_ = std::make_unique<PartFile>(path_, stream);

  const auto actual = static_cast<std::int64_t>(info.st_size);
  const std::optional<Record> record = read_record(record_path_);
  // length >= 0 is checked before head_md5 uses it. For example, an unfinished record of 5 MiB on
  // a 7 MiB part passes. The same record marked finished fails, because a finished part must be
  // exactly 5 MiB long.
  const bool usable = record && record->size == size_ && record->md5 == md5_ &&
                      record->length >= 0 && record->length <= size_ &&
                      actual >= record->length && (actual == record->length || !record->finished) &&
                      head_md5(fd, record->length) == record->head;
  if (!usable) {
    start_over();
    return;
  }
  // Bytes past a killed run's last record are not vouched for: fetched again.
  if (actual > record->length && ::ftruncate(fd, static_cast<off_t>(record->length)) != 0) {
    start_over();
    return;
  }
  // recorded_ starts at the record's length, so progress counts the next 32 MiB from there.
  offset_ = recorded_ = record->length;
  if (std::fseek(stream, static_cast<long>(offset_), SEEK_SET) != 0) start_over();
}

ResumablePart::~ResumablePart() {
  // After commit or discard the record was removed on purpose and must not be written again.
  if (done_ || !part_) return;
  std::FILE* stream = part_->stream();
  struct stat info {};
  if (stream != nullptr && std::fflush(stream) == 0 && ::fstat(::fileno(stream), &info) == 0) {
    // The size on disk after the flush is recorded as finished, so the next run accepts the part
    // only at exactly that length.
    write_record(static_cast<std::int64_t>(info.st_size), true);
  }
  part_->keep();
}

void ResumablePart::start_over() {
  std::FILE* stream = part_->stream();
  std::fflush(stream);
  // The flush comes first so that buffered bytes are not written after the truncation.
  if (::ftruncate(::fileno(stream), 0) != 0 || std::fseek(stream, 0, SEEK_SET) != 0) {
    throw file_error("Cannot write file", path_, errno);
  }
  ::unlink(record_path_.c_str());
  // Both drop to 0, so the next request asks for the whole file.
  offset_ = recorded_ = 0;
}

void ResumablePart::write_record(std::int64_t length, bool finished) {
  std::ostringstream text;
  // head_md5 reads the part through its descriptor, so callers flush the stream before calling
  // this.
  text << kRecordVersion << "\nsize " << size_ << "\nmd5 " << md5_ << "\nlength " << length
       << "\nhead " << head_md5(::fileno(part_->stream()), length) << "\nfinished "
       << (finished ? 1 : 0) << "\n";
  // Whole or not at all: a torn record would be no record, and the part lost.
  const std::string fresh = record_path_ + ".new";
  {
    std::ofstream out(fresh, std::ios::trunc);
    out << text.str();
    // A failed write keeps the previous record and leaves recorded_ unchanged, so a later progress
    // call tries again.
    if (!out.flush()) {
      ::unlink(fresh.c_str());
      return;
    }
  }
  if (::rename(fresh.c_str(), record_path_.c_str()) != 0) ::unlink(fresh.c_str());
  recorded_ = length;
}

void ResumablePart::on_reply(int status, const HttpError::Headers& headers) {
  // A transfer from byte 0 sent no Range header, so any reply is accepted.
  if (offset_ == 0) return;
  if (status != 206) {
    start_over();  // the whole file comes: it overwrites the part from its start
    return;
  }
  // A missing or unreadable Content-Range gives -1 and counts as the wrong part.
  if (range_start(headers) != offset_) {
    broken_ = true;
    throw std::runtime_error("The server sent another part of the file than the one asked for.");
  }
}

void ResumablePart::progress(std::int64_t bytes) {
  // For example, with offset_ and recorded_ at 10 MiB and 40 MiB of body so far, held is 50 MiB.
  // That is 40 MiB past the record, so a record of 50 MiB is written.
  const std::int64_t held = offset_ + bytes;
  if (held - recorded_ < kRecordEvery) return;
  // The flush puts the bytes in the file before the record vouches for them. If the flush fails,
  // no record is written.
  if (std::fflush(part_->stream()) == 0) write_record(held, false);
}

void ResumablePart::fetch(const std::function<void(const RequestOptions&)>& transfer,
                          RequestOptions options) {
  // A part that already holds size_ bytes sends no request.
  if (offset_ >= size_) return;
  if (offset_ > 0) options.headers.push_back("Range: bytes=" + std::to_string(offset_) + "-");
  // The hooks capture this, so the part must outlive the transfer.
  options.on_reply = [this](int status, const HttpError::Headers& headers) {
    on_reply(status, headers);
  };
  // The caller's own progress callback still runs, after the part's.
  options.progress = [this, told = std::move(options.progress)](std::int64_t bytes) {
    progress(bytes);
    if (told) told(bytes);
  };
  try {
    transfer(options);
  } catch (const HttpError& error) {
    // 416: the range lies beyond the server's file, which is not the one recorded.
    if (error.status_code() == 416) discard();
    throw;
  } catch (...) {
    // Other failures keep the part for a later run, unless on_reply saw bytes from elsewhere.
    if (broken_) discard();
    throw;
  }
}

bool ResumablePart::commit(const std::string& target, bool replace, bool durable) {
  // done_ is set first, so the destructor writes no record whatever commit returns or throws. The
  // record goes before the rename; a cut in between leaves a part without a record, which the next
  // run starts over.
  done_ = true;
  ::unlink(record_path_.c_str());
  return part_->commit(target, replace, durable);
}

void ResumablePart::discard() {
  // done_ stops the destructor from writing a record for the removed part.
  done_ = true;
  part_.reset();  // removes the part
  ::unlink(record_path_.c_str());
}

}  // namespace pixhoard
