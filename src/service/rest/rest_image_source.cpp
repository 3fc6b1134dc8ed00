/*
 * Lists an album's image IDs and finds each image's original file. It sends the image list and
 * image URL requests with the endpoint, API key and session ID fixed at construction. Each reply
 * first goes through check_reply, which throws std::runtime_error for a text it cannot parse and
 * ServiceRefusal for a failure reply; the contents are read only after that.
 */
#include "service/rest/rest_image_source.h"

#include <stdexcept>

#include "service/rest/replies.h"
#include "service/rest/requests.h"
#include "service/service_refusal.h"
#include "service/rest/xml_reply.h"

namespace pixhoard {
namespace {

constexpr const char* kEmptySet = "15";

// Throws unless the reply says "ok"; gives back the parsed reply's root.
// `what` names the request in the user's words ("the image list").
void check_reply(const std::string& reply, const std::string& what) {
  const XMLNode root = parse_reply(reply, "rsp");
  if (root.isEmpty()) throw std::runtime_error("The service's reply to " + what + " could not be read.");
  // reply_is_ok parses the text again; the root above only shows that it is readable.
  if (reply_is_ok(reply)) return;
  const XMLNode err = child_named(root, "err");
  const std::string code = attribute_value(err, "code").value_or(std::string());
  const std::string message = attribute_value(err, "msg").value_or(std::string());
  std::string text = "the service refused " + what;
  if (!message.empty()) text += ": " + message;
  // With what "the image list", message "not found" and code "5", the text becomes "the service
  // refused the image list: not found (code 5)".
  if (!code.empty()) text += " (code " + code + ")";
  throw ServiceRefusal(text, code, message);
}

}  // namespace

RestImageSource::RestImageSource(HttpClient& client, std::string base_url, std::string api_key,
                                 std::string session_id)
    : client_(client),
      base_url_(std::move(base_url)),
      api_key_(std::move(api_key)),
      session_id_(std::move(session_id)) {}

std::vector<std::string> RestImageSource::list_images(const AlbumRef& album) {
  const std::string reply =
      send_request(client_, base_url_, images_params(album.id, api_key_, session_id_));
  try {
    check_reply(reply, "the image list");
  } catch (const ServiceRefusal& refusal) {
    // How the service answers for an album without images.
    if (refusal.code() == kEmptySet) return {};
    throw;
  }
  return read_image_ids(reply);
}

RemoteFile RestImageSource::locate(const std::string& image_id) {
  const std::string reply =
      send_request(client_, base_url_, image_urls_params(image_id, api_key_, session_id_));
  check_reply(reply, "the image's URLs");
  RemoteFile file;
  file.url = read_original_url(reply);
  const std::size_t slash = file.url.rfind('/');
  file.file_name = slash == std::string::npos ? file.url : file.url.substr(slash + 1);
  return file;
}

}  // namespace pixhoard
