#pragma once
// One account's time with the service, without any window: the endpoint in
// force, the API key and the session ID, and the exchanges around a download
// (login, album list, logout). Every request goes out through send_request.
//
// Errors: a transport failure is the client's HttpError, unchanged. A reply
// that is not a success is a SessionRefusal: a ServiceRefusal that also says
// which exchange was refused, so each front end can word it its own way.
//
// Threading: one thread at a time. The endpoint switch changes the shared
// client's transport and port, so it must not run while another thread's
// request uses the client; a download job takes a copy of the endpoint and
// the session when it starts and never reads this object.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/image_source.h"
#include "service/rest/replies.h"
#include "service/rest/requests.h"
#include "service/service_config.h"
#include "service/service_refusal.h"

namespace pixhoard {

class HttpClient;

// The exchange that the service refused.
enum class SessionStep { Login, AlbumList, Logout };

class SessionRefusal : public ServiceRefusal {
 public:
  // what() is one line naming the step and the service's message and code,
  // e.g. "The service refused the login: invalid login (code 1)."
  SessionRefusal(SessionStep step, const ReplyError& error);
  SessionStep step() const { return step_; }

 private:
  SessionStep step_;
};

class ServiceSession {
 public:
  // Starts on the secure endpoint. `client` must outlive the session.
  ServiceSession(const ServiceConfig& config, HttpClient& client);

  // Transport, port and prefix switch as one; the next request uses them.
  void use_secure_endpoint();
  void use_plain_endpoint();
  bool secure() const { return secure_; }
  // The endpoint prefix in force, "https://host/hack/rest/1.1.1/?" or the plain one.
  std::string base_url() const { return base_url_; }
  const std::string& api_key() const { return config_.api_key; }
  // The latest successful login's, kept by a failed login; empty before any
  // login succeeded, and again after a successful logout.
  const std::string& session_id() const { return session_id_; }

  // The login exchange, then the album list: the albums in the service's
  // order. SessionRefusal (step Login or AlbumList) or HttpError; after a
  // successful login the new session is kept even when the album list fails.
  std::vector<AlbumInfo> login(const std::string& email, const std::string& password);
  // The login exchange alone: keeps the new session ID (empty when the reply
  // names none). A refused or failed login keeps the earlier session.
  void authenticate(const std::string& email, const std::string& password);
  // The album list of the session in force, asked even without a session ID.
  std::vector<AlbumInfo> albums();
  // Ends the session when logged in; sends nothing otherwise. A refusal
  // (step Logout) or an HttpError keeps the session, so a retry can end it.
  void logout();
  // A session ID of more than three characters.
  bool logged_in() const { return session_id_.size() > 3; }

  // What a download job reads of the service: a copy of the endpoint prefix,
  // the API key and the session ID as they are now, so the job never reads
  // this object while the window goes on using it.
  std::unique_ptr<ImageSource> image_source() const;

  // GETs the endpoint prefix joined with `params` and returns the reply text.
  std::string send_request(const ParamList& params);

  // Gets the raw reply of each login, album list and logout request, before
  // its status is read.
  std::function<void(const std::string& reply)> on_reply;

 private:
  // send_request, then on_reply; SessionRefusal when the reply is not a success.
  std::string exchange(SessionStep step, const ParamList& params);

  const ServiceConfig config_;
  HttpClient& client_;
  bool secure_ = true;
  std::string base_url_;
  std::string session_id_;
};

}  // namespace pixhoard
