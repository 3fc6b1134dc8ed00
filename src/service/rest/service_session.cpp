/*
 * Drives one session with the service. The constructor selects the secure endpoint, login runs the
 * login exchange and then the album list, logout ends the session, and image_source hands a
 * download job a snapshot of the endpoint, key and session ID. Each exchange sends its request,
 * passes the raw reply to on_reply and turns a failure reply into a SessionRefusal whose text
 * combines the step's name with the service's code and message. An endpoint switch sets the shared
 * client's transport and port together with the URL prefix, so all three stay in step.
 */
#include "service/rest/service_session.h"

#include "net/http_client.h"
#include "service/rest/rest_image_source.h"

namespace pixhoard {
namespace {

// The service's own words end up on a terminal or in a message box: one line,
// no control characters, and not a page of it.
std::string one_line(const std::string& text) {
  constexpr std::size_t kLimit = 200;
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Control characters, including newline and tab, become spaces, so "a\nb" prints as "a b".
    out += (c < 0x20 || c == 0x7F) ? ' ' : ch;
  }
  if (out.size() > kLimit) {
    std::size_t cut = kLimit;
    // Never split a UTF-8 sequence: back up over its continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "...";
  }
  return out;
}

const char* step_name(SessionStep step) {
  switch (step) {
    case SessionStep::Login:
      return "the login";
    case SessionStep::AlbumList:
      return "the album list";
    case SessionStep::Logout:
      return "the logout";
  }
  // Reached only for a value outside the three enumerators; with no default case, compilers can
  // warn when a step is added.
  return "the request";
}

std::string refusal_text(SessionStep step, const ReplyError& error) {
  std::string text = std::string("The service refused ") + step_name(step);
  if (error.message.empty() && error.code.empty()) return text + "; its reply gave no reason.";
  text += ": ";
  text += error.message.empty() ? std::string("no message") : one_line(error.message);
  if (!error.code.empty()) text += " (code " + one_line(error.code) + ")";
  // A message "Bad key." with no code already ends the text with '.', so no second full stop is
  // added.
  if (text.back() != '.') text += '.';
  return text;
}

}  // namespace

SessionRefusal::SessionRefusal(SessionStep step, const ReplyError& error)
    : ServiceRefusal(refusal_text(step, error), error.code, error.message), step_(step) {}

ServiceSession::ServiceSession(const ServiceConfig& config, HttpClient& client)
    : config_(config), client_(client) {
  // Setting the client here makes its transport and port agree with base_url_ before the first
  // request.
  use_secure_endpoint();
}

void ServiceSession::use_secure_endpoint() {
  client_.set_transport(Transport::Tls);
  client_.set_port(config_.https_port);
  base_url_ = config_.secure_prefix();
  secure_ = true;
}

void ServiceSession::use_plain_endpoint() {
  client_.set_transport(Transport::Plain);
  client_.set_port(config_.http_port);
  base_url_ = config_.plain_prefix();
  secure_ = false;
}

std::string ServiceSession::send_request(const ParamList& params) {
  return pixhoard::send_request(client_, base_url_, params);
}

std::string ServiceSession::exchange(SessionStep step, const ParamList& params) {
  std::string reply = send_request(params);
  // on_reply sees every reply, refused ones included, before the status is checked.
  if (on_reply) on_reply(reply);
  if (!reply_is_ok(reply)) throw SessionRefusal(step, read_error(reply));
  return reply;
}

std::vector<AlbumInfo> ServiceSession::login(const std::string& email,
                                             const std::string& password) {
  authenticate(email, password);
  return albums();
}

void ServiceSession::authenticate(const std::string& email, const std::string& password) {
  const std::string reply =
      exchange(SessionStep::Login, login_params(email, password, config_.api_key));
  // Assigned only after exchange returned, so a refusal or HttpError leaves the earlier session ID
  // in place.
  session_id_ = read_session_id(reply);
}

std::vector<AlbumInfo> ServiceSession::albums() {
  return read_albums(exchange(SessionStep::AlbumList, albums_params(config_.api_key, session_id_)));
}

void ServiceSession::logout() {
  if (!logged_in()) return;
  exchange(SessionStep::Logout, logout_params(session_id_, config_.api_key));
  // The session is over at the service: a second logout could only be refused.
  session_id_.clear();
}

std::unique_ptr<ImageSource> ServiceSession::image_source() const {
  return std::make_unique<RestImageSource>(client_, base_url_, config_.api_key, session_id_);
}

}  // namespace pixhoard
