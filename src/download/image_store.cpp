#include "download/image_store.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "download/album_folder.h"
#include "download/content_check.h"
#include "download/file_size_limit.h"
#include "download/folder_path.h"
#include "download/part_file.h"
#include "download/resumable_part.h"
#include "download/sidecar_step.h"
#include "download/store_names.h"
#include "download/store_paths.h"
#include "download/unsigned_retry.h"
#include "metadata/camera_time.h"
#include "net/http_client.h"
#include "service/image_source.h"

namespace pixhoard {
namespace {

// No file system we write to holds less in one file: below it none is asked.
constexpr std::int64_t kSmallestLimit = 0xFFFFFFFFLL;

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Anything but a directory counts as an existing file, as a symbolic link does
// whatever it points at: it is replaced, never written through.
bool is_existing_file(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
         !(S_ISLNK(info.st_mode) && is_directory(path));
}

// The size of a regular file at `path`, -1 for anything else.
std::int64_t regular_size(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

// The service hands out plain "http" URLs; an "https" one needs TLS.
Transport transport_for(const std::string& url) {
  static constexpr char kSecure[] = "https:";
  return ::strncasecmp(url.c_str(), kSecure, sizeof(kSecure) - 1) == 0 ? Transport::Tls
                                                                         : Transport::Plain;
}

std::string md5_of(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Cannot read file \"" + path + "\": " + std::strerror(errno));
  QCryptographicHash hash(QCryptographicHash::Md5);
  std::string block(1 << 16, '\0');
  ssize_t got = 0;
  while ((got = ::read(fd, block.data(), block.size())) > 0) {
    hash.addData(QByteArrayView(block.data(), got));
  }
  const int error = errno;
  ::close(fd);
  if (got < 0) throw std::runtime_error("Cannot read file \"" + path + "\": " + std::strerror(error));
  return hash.result().toHex().toStdString();
}

// What the service said of the file against what arrived; throws on a mismatch.
void verify(const RemoteFile& remote, PartFile& part) {
  if (std::fflush(part.stream()) != 0) {
    throw std::runtime_error("Cannot write file \"" + part.path() + "\": " + std::strerror(errno));
  }
  const std::int64_t size = regular_size(part.path());
  if (remote.size && size != *remote.size) {
    throw std::runtime_error("The file arrived with " + std::to_string(size) +
                             " bytes; the service said " + std::to_string(*remote.size) + ".");
  }
  if (!remote.md5.empty()) {
    std::string expected = remote.md5;
    for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (md5_of(part.path()) != expected) {
      throw std::runtime_error("The file's MD5 checksum is not the one the service gave.");
    }
  }
}

void set_modified_time(const std::string& path, std::int64_t seconds) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  // The photo's date is a courtesy: a file system that refuses it keeps the file.
  (void)::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

StoreResult skipped(std::size_t album_index, const std::string& image_id, std::string path,
                    std::string display, std::string reason) {
  StoreResult result;
  result.report = {album_index, image_id, ImageOutcome::Skipped, std::move(path), 0,
                   std::move(reason), std::move(display), {}};
  return result;
}

// The transfer, tried again after a wait when the source asks for it (a rate
// limit). An error reply never reaches the part file, so each try starts on
// an empty one. A stop ends the wait at once.
void fetch_with_retries(const StoreContext& context, const RemoteFile& remote, PartFile& part,
                        RequestOptions options) {
  bool unsigned_try = false;
  for (int attempt = 0;; ++attempt) {
    try {
      context.client.fetch_to_stream(remote.url, part.stream(), transport_for(remote.url), options);
      return;
    } catch (const HttpError& error) {
      if (!unsigned_try && drop_refused_signature(error, options)) {
        unsigned_try = true;
        continue;
      }
      if (unsigned_try && (error.status_code() == 401 || error.status_code() == 403)) {
        throw std::runtime_error(refused_file_text(error));
      }
      const std::optional<std::chrono::seconds> wait = context.source.retry_transfer(error, attempt);
      if (!wait) throw;
      wait_unless_stopped(*wait);
    }
  }
}

StoreResult store_located(const StoreContext& context, std::size_t album_index,
                          const AlbumRef& album, const std::string& image_id,
                          const RemoteFile& remote) {
  const DownloadJob& job = context.job;
  if (!usable_file_name(remote.file_name)) {
    const std::string text = "Image " + image_id + " has no usable file name. Skipping this file.";
    return skipped(album_index, image_id, {}, text, "the service gave no usable file name");
  }

  const std::string album_name = album_folder(album);
  const std::string file_name = stored_file_name(remote.file_name, image_id);
  // The separator goes in even after a folder text that ends with one.
  const std::string album_path = job.output_folder + "/" + album_name;
  const std::string file_path = album_path + "/" + file_name;
  const std::string stored_text = "...\\" + album_name.substr(album_name.rfind('/') + 1) + "\\" + file_name;
  const std::string exists_text = file_name + " already exists. Skipping this file.";

  // An existing file of another size than the service gives is a broken copy.
  const bool exists = is_existing_file(file_path);
  const bool broken_copy = exists && (remote.replace_existing ||
                                      (remote.size && regular_size(file_path) != *remote.size));
  if (exists && !job.overwrite && !broken_copy) {
    ResumablePart::remove(album_path, image_id);  // a part of it is no longer wanted
    // A cut between naming the file by a link and dropping the part's name
    // left the part as a second name of this very file.
    if (context.stale_parts != nullptr && !job.dry_run) PartFile::remove_stale(album_path, file_name, context.stale_parts);
    keep_sidecar(context, album, image_id, file_path, remote.metadata);
    return skipped(album_index, image_id, file_path, exists_text, "the file exists");
  }
  // A file the disk cannot hold fails alone, before a byte of it is fetched.
  if (remote.size && *remote.size > kSmallestLimit) {
    if (const auto limit = file_size_limit(job.output_folder); limit && *remote.size > limit->largest) {
      const std::string text = over_limit_text(*limit, job.output_folder, *remote.size);
      StoreResult result;
      result.report = {album_index, image_id, ImageOutcome::Failed, {}, 0, text,
                       file_name + ": " + text, {}};
      return result;
    }
  }
  if (job.dry_run) {
    StoreResult result;
    result.report = {album_index, image_id, ImageOutcome::Stored, file_path,
                     remote.size.value_or(0), {}, stored_text, {}};
    return result;
  }

  if (!make_folder_path(job.output_folder, album_name, context.named_in)) {
    const std::string text = "Cannot create non-existent directory " + album_path;
    if (context.folder_problem) context.folder_problem(text);
    StoreResult result;
    result.report = {album_index, image_id, ImageOutcome::Failed, {}, 0, text,
                     "Error creating directory.", {}};
    return result;
  }
  if (is_directory(file_path)) {
    throw std::runtime_error("Cannot create file \"" + file_path + "\": " + std::strerror(EISDIR));
  }

  PartFile::remove_stale(album_path, file_name, context.stale_parts);
  // A big file's part outlives a cut-off transfer; any other goes with it.
  const std::unique_ptr<ResumablePart> resumable =
      worth_resuming(remote.size, remote.md5)
          ? std::make_unique<ResumablePart>(album_path, image_id, *remote.size, remote.md5)
          : nullptr;
  const std::unique_ptr<PartFile> fresh =
      resumable ? nullptr : std::make_unique<PartFile>(album_path, file_name);
  PartFile& part = resumable ? resumable->file() : *fresh;
  RequestOptions options;
  options.headers = remote.request_headers;
  options.follow_redirects = remote.follow_redirects;
  options.plain_faults = remote.plain_faults;
  options.pace = remote.pace;
  if (context.progress) {
    options.progress = [&context](std::int64_t bytes) {
      context.progress(bytes, HttpClient::content_length());
    };
  }
  const auto transfer = [&](const RequestOptions& asked) {
    fetch_with_retries(context, remote, part, asked);
  };
  resumable ? resumable->fetch(transfer, options) : transfer(options);
  try {
    // What the bytes are comes first: a web page's size and checksum say nothing.
    (void)std::fflush(part.stream());
    check_content(part.path(), file_name, remote.kind);
    verify(remote, part);
  } catch (...) {
    if (resumable) resumable->discard();  // bytes that fail the check are of no use
    throw;
  }
  const bool replace = job.overwrite || broken_copy;
  if (!(resumable ? resumable->commit(file_path, replace, job.durable)
                  : part.commit(file_path, replace, job.durable))) {
    // The name was taken while the file came: whoever took it keeps it.
    return skipped(album_index, image_id, file_path, exists_text, "the file exists");
  }
  if (context.named_in) context.named_in(album_path);
  if (const auto time = stored_file_time(file_path, remote)) set_modified_time(file_path, *time);
  keep_sidecar(context, album, image_id, file_path, remote.metadata);
  StoreResult result;
  result.report = {album_index, image_id, ImageOutcome::Stored, file_path,
                   regular_size(file_path), {}, stored_text, {}};
  return result;
}

}  // namespace

StoreResult store_image(const StoreContext& context, std::size_t album_index,
                        const AlbumRef& album, const std::string& image_id) {
  // The location is asked for every image, also one that then turns out to
  // exist: the file name comes from it.
  const RemoteFile remote = context.source.locate_in(album, image_id);
  try {
    return store_located(context, album_index, album, image_id, remote);
  } catch (const StillForVideo&) {
    if (!remote.video_elsewhere) throw;
    return store_located(context, album_index, album, image_id, remote.video_elsewhere());
  }
}

}  // namespace pixhoard
