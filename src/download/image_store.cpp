#include "download/image_store.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "download/part_file.h"
#include "download/store_names.h"
#include "service/http_client.h"
#include "service/replies.h"
#include "service/requests.h"

namespace pixhoard {
namespace {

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

// The service hands out plain "http" URLs; an "https" one needs TLS.
Transport transport_for(const std::string& url) {
  static constexpr char kSecure[] = "https:";
  return ::strncasecmp(url.c_str(), kSecure, sizeof(kSecure) - 1) == 0 ? Transport::Tls
                                                                         : Transport::Plain;
}

}  // namespace

std::string fetch_image(HttpClient& httpc, const DownloadJob& job, const std::string& image_id,
                        const std::string& album_entry, const FolderMessage& show_folder_message) {
  // The URL is asked for every image, also one that then turns out to exist:
  // the file name comes from it.
  const std::string reply =
      send_request(httpc, job.base_url, image_urls_params(image_id, job.api_key, job.session_id));
  const std::string url = read_original_url(reply);
  const std::string url_name = file_name_from_url(url);
  if (!usable_file_name(url_name)) {
    return "Image " + image_id + " has no usable file name. Skipping this file.";
  }

  const std::string album_name = confined_name(album_entry);
  const std::string file_name = confined_name(url_name);
  // The separator goes in even after a folder text that ends with one.
  const std::string album_path = job.output_folder + "/" + album_name;
  if (!is_directory(album_path) && ::mkdir(album_path.c_str(), 0777) != 0 &&
      !(errno == EEXIST && is_directory(album_path))) {
    show_folder_message("Cannot create non-existent directory " + album_path);
    return "Error creating directory.";
  }

  const std::string file_path = album_path + "/" + file_name;
  if (is_existing_file(file_path) && !job.overwrite) {
    return file_name + " already exists. Skipping this file.";
  }
  if (is_directory(file_path)) {
    throw std::runtime_error("Cannot create file \"" + file_path + "\": " + std::strerror(EISDIR));
  }
  PartFile part(album_path, file_name);
  httpc.fetch_to_stream(url, part.stream(), transport_for(url));
  part.commit(file_path);
  return "...\\" + album_name + "\\" + file_name;
}

}  // namespace pixhoard
