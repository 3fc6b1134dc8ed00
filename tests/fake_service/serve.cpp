// How the fake answers a request: hold, behaviour, or the service's own reply.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "behaviour_reply.h"
#include "fake_service_impl.h"
#include "url_coding.h"

namespace pixhoard::fake {
namespace {

// cpp-httplib's own entries among the request headers, not sent by the client.
bool server_pseudo_header(const std::string& name) {
  // Compared case-sensitively against these exact names.
  for (const char* pseudo : {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"}) {
    if (name == pseudo) return true;
  }
  return false;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string content_type_of(const std::string& file_name) {
  // Matching on the lower-cased name makes extensions case-blind: photo.JPG gets image/jpeg, and
  // an unknown or missing extension gets application/octet-stream.
  const std::string name = lower(file_name);
  const auto ends_with = [&](const std::string& tail) {
    return name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (ends_with(".jpg") || ends_with(".jpeg")) return "image/jpeg";
  if (ends_with(".png")) return "image/png";
  if (ends_with(".gif")) return "image/gif";
  return "application/octet-stream";
}

void not_found(httplib::Response& response) {
  response.status = 404;
  response.set_content("Not Found", "text/plain");
}

}  // namespace

RecordedRequest record_of(const std::string& scheme, const httplib::Request& request) {
  RecordedRequest record;
  record.scheme = scheme;
  record.method = request.method;
  // Falls back to the path when the raw target is empty.
  record.target = request.target.empty() ? request.path : request.target;
  const std::size_t question = record.target.find('?');
  // With no '?', find gives npos, substr takes the whole target and the query stays empty;
  // /photos/7/a%20b.jpg?x=1 gives path "/photos/7/a b.jpg" and raw query "x=1".
  record.path = percent_decode(record.target.substr(0, question));
  if (question != std::string::npos) record.query = record.target.substr(question + 1);
  record.params = parse_query(record.query);
  for (const auto& [name, value] : request.headers) {
    // Lower-casing lets tests look up header("user-agent") whatever case the client sent.
    if (!server_pseudo_header(name)) record.headers.emplace(lower(name), value);
  }
  return record;
}

void FakeService::Impl::serve(const std::string& scheme, const httplib::Request& request,
                              httplib::Response& response) {
  const RecordedRequest record = record_of(scheme, request);
  // Logged before the gate, so a held request already shows in requests() while it waits.
  log.add(record);
  // Compression would change the bytes a behaviour promises; our client never
  // asks for it, curl --compressed might. The request object itself is not
  // const, only our view of it.
  const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");

  const std::string method = service_method_of(record);
  // Blocks here while a hold names the method or the path, until release(), shut() or that hold's
  // max_wait.
  gate.pass(method, record.path);
  if (const std::int64_t delay = reply_delay_ms.load(); delay > 0) {
    // The delay runs after any hold, on this server thread, and applies to normal replies and
    // behaviours alike.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  }
  // After the hold: release() ends the hold, not the stall that follows it.
  const std::uint64_t stall_ticket = gate.stall_ticket();

  // The method is tried first, so a matching method behaviour uses up a turn and the path's queue
  // is left untouched; take("") gives nothing, so a non-REST request falls through to its path.
  std::optional<Behaviour> behaviour = behaviours.take(method);
  if (!behaviour) behaviour = behaviours.take(record.path);
  if (behaviour) {
    answer_with(*behaviour, response, gate, stall_ticket);
  } else {
    serve_normally(record, response);
  }
}

void FakeService::Impl::serve_normally(const RecordedRequest& request,
                                       httplib::Response& response) {
  // REST calls are answered by the state from the decoded query parameters, with status 200 in
  // every case.
  if (request.path == rest_path) {
    response.status = 200;
    response.set_content(state->answer(request.params), "text/xml");
    return;
  }
  static const std::string photos = "/photos/";
  // rfind at position 0 is a prefix test. The rest splits at its first slash: /photos/7/a.jpg
  // gives album 7 and file a.jpg, while /photos/7/x/a.jpg gives file x/a.jpg.
  if (request.path.rfind(photos, 0) == 0) {
    const std::string rest = request.path.substr(photos.size());
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos) {
      const std::string file_name = rest.substr(slash + 1);
      if (auto data = state->image_file(rest.substr(0, slash), file_name)) {
        response.status = 200;
        response.set_content(*data, content_type_of(file_name));
        return;
      }
    }
  }
  // Any other path, a /photos/ path without a second segment, or an album or file the state does
  // not know gets a plain-text 404.
  not_found(response);
}

}  // namespace pixhoard::fake
