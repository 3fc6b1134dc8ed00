#pragma once
// The images of an album and the file of each image over the REST protocol
// (smugmug.images.get and smugmug.images.getURLs), for one session.

#include <string>
#include <vector>

#include "service/image_source.h"

namespace pixhoard {

class HttpClient;

class RestImageSource : public ImageSource {
 public:
  // `base_url` is the endpoint prefix in force for the job; `client` outlives
  // this object. Safe for several threads at once: it changes nothing.
  RestImageSource(HttpClient& client, std::string base_url, std::string api_key,
                  std::string session_id);

  // A failure reply with the service's "empty set" code (15) is an album without
  // images; any other one throws ServiceRefusal, a text that is no reply at all
  // std::runtime_error.
  std::vector<std::string> list_images(const AlbumRef& album) override;
  // The OriginalURL and the name after its last "/"; a failure reply throws
  // ServiceRefusal. The protocol gives no size, checksum or date.
  RemoteFile locate(const std::string& image_id) override;

 private:
  HttpClient& client_;
  const std::string base_url_;
  const std::string api_key_;
  const std::string session_id_;
};

}  // namespace pixhoard
