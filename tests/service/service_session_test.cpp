// The service session without any window, against the local fake service:
// login and album list, refusals with the service's code and message, transport
// failures, logout, and the endpoint switch.

#include "service/rest/service_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_service/fake_endpoint.h"
#include "fake_service/fake_service.h"
#include "net/http_client.h"

namespace pixhoard {
namespace {

using fake::Behaviour;
using fake::fail_reply;
using fake::ok_reply;

// The API key put into the test config. The fake account is registered with the same key, so the
// requests can be checked against it.
const std::string kKey = "SESSIONKEY0123456789abcdefghijkl";

// A fake behaviour that answers with a fixed body and HTTP status. The status defaults to 200, so
// a service-level failure can ride on a successful transport.
Behaviour reply_with(std::string body, int status = 200) {
  Behaviour behaviour;
  behaviour.status = status;
  behaviour.body = std::move(body);
  return behaviour;
}

// The fake's endpoint settings with the test key added.
ServiceConfig config_for(const fake::FakeService& service) {
  ServiceConfig config = fake::endpoint_config(service);
  config.api_key = kKey;
  return config;
}

// Members are built in the order they are declared. The config and the client need the service,
// and the session needs both, so this order must be kept.
class ServiceSessionTest : public testing::Test {
 protected:
  // The body runs after every member exists, so the account is registered and replies start being
  // recorded before any test sends anything.
  ServiceSessionTest() {
    service.add_account(account);
    session.on_reply = [this](const std::string& reply) { replies.push_back(reply); };
  }

  std::vector<AlbumInfo> log_in() { return session.login(account.email, account.password); }

  fake::FakeService service;
  // The service lists its albums in an order that is not the sorted one.
  fake::Account account{"someone@example.org",
                        "pass word&=#+%",
                        kKey,
                        {{"9", "Misc", std::nullopt, {}},
                         {"42", "Beach - Day 2", std::string("Family"), {}},
                         {"7", "Lisbon", std::string("Travel"), {}}}};
  ServiceConfig config = config_for(service);
  HttpClient client{HttpClient::Options{service.ca_file(), {}}};
  ServiceSession session{config, client};
  std::vector<std::string> replies;
};

// A login makes exactly two requests. The first is the login over HTTPS; the second is the album
// list, using the new session.
TEST_F(ServiceSessionTest, LoginThenAlbumListInTheServicesOrder) {
  EXPECT_FALSE(session.logged_in());
  const std::vector<AlbumInfo> albums = log_in();
  ASSERT_EQ(albums.size(), 3u);
  // An album entry reads "(category) title -id". An album without a category still gets empty
  // parentheses.
  EXPECT_EQ(album_entry(albums[0]), "() Misc -9");
  EXPECT_EQ(album_entry(albums[1]), "(Family) Beach - Day 2 -42");
  EXPECT_EQ(album_entry(albums[2]), "(Travel) Lisbon -7");
  EXPECT_TRUE(session.logged_in());
  EXPECT_EQ(session.session_id().size(), 32u);

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].scheme, "https");
  EXPECT_EQ(requests[0].param("method"), "smugmug.login.withPassword");
  EXPECT_EQ(requests[0].param("EmailAddress"), account.email);
  EXPECT_EQ(requests[0].param("Password"), account.password);
  EXPECT_EQ(requests[0].param("APIKey"), kKey);
  // The query for the album list is method, then APIKey, then SessionID, with nothing else added.
  EXPECT_EQ(requests[1].query,
            "method=smugmug.albums.get&APIKey=" + kKey + "&SessionID=" + session.session_id());
  // Each raw reply, in order: the login's names the session, the list's the albums.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_NE(replies[0].find(session.session_id()), std::string::npos);
  EXPECT_NE(replies[1].find("Beach - Day 2"), std::string::npos);
}

TEST_F(ServiceSessionTest, TheAlbumListAgainAsksWithTheSameSession) {
  log_in();
  service.clear_requests();
  EXPECT_EQ(session.albums().size(), 3u);
  const auto requests = service.requests_for("smugmug.albums.get");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].param("SessionID"), session.session_id());
  // The request count is still one, so asking for the albums again does not log in again.
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(ServiceSessionTest, ARefusedLoginCarriesTheServicesCodeAndKeepsTheEarlierSession) {
  log_in();
  const std::string first = session.session_id();
  try {
    session.login(account.email, "wrong");
    FAIL() << "the login was not refused";
  } catch (const SessionRefusal& refusal) {
    EXPECT_EQ(refusal.step(), SessionStep::Login);
    EXPECT_EQ(refusal.code(), "1");
    EXPECT_EQ(refusal.message(), "invalid login");
    EXPECT_STREQ(refusal.what(), "The service refused the login: invalid login (code 1).");
  }
  // The earlier session id survives the refused login untouched.
  EXPECT_EQ(session.session_id(), first);
  // No album list after a refused login; the refusal's reply still reached on_reply.
  EXPECT_EQ(service.requests_for("smugmug.albums.get").size(), 1u);
  EXPECT_NE(replies.back().find("invalid login"), std::string::npos);
}

TEST_F(ServiceSessionTest, ARefusedAlbumListKeepsTheNewSession) {
  service.on_method("smugmug.albums.get", reply_with(fail_reply(3, "invalid session")));
  try {
    log_in();
    FAIL() << "the album list was not refused";
  } catch (const ServiceRefusal& refusal) {
    // Caught as the plain refusal, as a front end that needs no step would.
    const auto* step = dynamic_cast<const SessionRefusal*>(&refusal);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->step(), SessionStep::AlbumList);
    EXPECT_EQ(refusal.code(), "3");
    EXPECT_EQ(refusal.message(), "invalid session");
    EXPECT_STREQ(refusal.what(), "The service refused the album list: invalid session (code 3).");
  }
  EXPECT_TRUE(session.logged_in());
  // Two replies were reported: the login's and the refused album list's.
  EXPECT_EQ(replies.size(), 2u);
}

// An empty body, an HTML page, and an OK reply without a session are all refusals. Each has an
// empty code and message.
TEST_F(ServiceSessionTest, RepliesThatAreNoServiceRepliesAreRefusalsWithoutAReason) {
  for (const std::string& body :
       {std::string(), std::string("<html><body>Service unavailable</body></html>"),
        std::string("<rsp stat=\"OK\"/>")}) {
    SCOPED_TRACE(body);
    // The behaviours are cleared each round so only this body is served.
    service.clear_behaviours();
    service.on_method("smugmug.login.withPassword", reply_with(body));
    try {
      log_in();
      ADD_FAILURE() << "the login was not refused";
    } catch (const SessionRefusal& refusal) {
      EXPECT_EQ(refusal.step(), SessionStep::Login);
      EXPECT_EQ(refusal.code(), "");
      EXPECT_EQ(refusal.message(), "");
      EXPECT_STREQ(refusal.what(), "The service refused the login; its reply gave no reason.");
    }
    // on_reply gets the body exactly as served, even when it is not a service reply.
    EXPECT_EQ(replies.back(), body);
  }
  EXPECT_FALSE(session.logged_in());
}

// An HTTP error status is thrown as HttpError and is never turned into a refusal.
TEST_F(ServiceSessionTest, TransportFailuresStayHttpErrors) {
  struct Case {
    const char* method;
    int status;
    bool logged_in_after;
  };
  // When the album list fails, the login has already succeeded, so the session stays logged in.
  for (const Case& c : {Case{"smugmug.login.withPassword", 500, false},
                        Case{"smugmug.albums.get", 503, true}}) {
    SCOPED_TRACE(c.method);
    service.clear_behaviours();
    service.on_method(c.method, reply_with("down", c.status));
    // A new session each round, so logged_in() reflects only this case.
    ServiceSession fresh(config, client);
    try {
      fresh.login(account.email, account.password);
      ADD_FAILURE() << "no error";
    } catch (const ServiceRefusal&) {
      ADD_FAILURE() << "a transport failure was taken for a refusal";
    } catch (const HttpError& error) {
      EXPECT_EQ(error.status_code(), c.status);
    }
    EXPECT_EQ(fresh.logged_in(), c.logged_in_after);
  }
}

TEST_F(ServiceSessionTest, LogoutIsSentOnlyWhenLoggedInAndEndsTheSession) {
  // With no session, logout sends nothing and does not throw.
  session.logout();
  EXPECT_TRUE(service.requests().empty());

  log_in();
  const std::string id = session.session_id();
  service.clear_requests();
  session.logout();
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The logout query is method, then SessionID, then APIKey. This order differs from the album
  // list's.
  EXPECT_EQ(requests[0].query, "method=smugmug.logout&SessionID=" + id + "&APIKey=" + kKey);
  EXPECT_FALSE(session.logged_in());
  EXPECT_NE(replies.back().find("ok"), std::string::npos);

  // Over: a second logout sends nothing, and the album list is refused.
  session.logout();
  EXPECT_EQ(service.requests().size(), 1u);
  // After a logout, the album list is refused without any request being sent.
  EXPECT_THROW(session.albums(), SessionRefusal);
}

// Neither a refused logout nor an HTTP error clears the session id. A later call can retry with
// it.
TEST_F(ServiceSessionTest, ALogoutThatFailsKeepsTheSessionForARetry) {
  log_in();
  const std::string id = session.session_id();
  service.on_method("smugmug.logout", reply_with(fail_reply(3, "invalid session")));
  try {
    session.logout();
    FAIL() << "the logout was not refused";
  } catch (const SessionRefusal& refusal) {
    EXPECT_EQ(refusal.step(), SessionStep::Logout);
    EXPECT_EQ(refusal.code(), "3");
  }
  EXPECT_EQ(session.session_id(), id);

  service.clear_behaviours();
  service.on_method("smugmug.logout", reply_with("down", 500));
  EXPECT_THROW(session.logout(), HttpError);
  EXPECT_EQ(session.session_id(), id);

  service.clear_behaviours();
  session.logout();
  EXPECT_FALSE(session.logged_in());
  // The refused attempt, the failed attempt and the successful one: three logout requests in
  // total.
  EXPECT_EQ(service.requests_for("smugmug.logout").size(), 3u);
}

// A session starts on the secure endpoint. Switching changes the session's prefix and the client's
// transport and port together.
TEST_F(ServiceSessionTest, TheEndpointSwitchesTransportPortAndPrefixAsOne) {
  EXPECT_TRUE(session.secure());
  EXPECT_EQ(session.base_url(), config.secure_prefix());
  EXPECT_EQ(client.transport(), Transport::Tls);
  EXPECT_EQ(client.port(), config.https_port);

  session.use_plain_endpoint();
  EXPECT_FALSE(session.secure());
  EXPECT_EQ(session.base_url(), config.plain_prefix());
  // The plain prefix carries the fake's HTTP port, because that port is not 80.
  EXPECT_EQ(session.base_url(),
            "http://127.0.0.1:" + std::to_string(service.http_port()) + "/hack/rest/1.1.1/?");
  EXPECT_EQ(client.transport(), Transport::Plain);
  EXPECT_EQ(client.port(), config.http_port);
  // Logging in after the switch sends both the login and the album list over HTTP.
  log_in();

  session.use_secure_endpoint();
  EXPECT_EQ(session.base_url(),
            "https://127.0.0.1:" + std::to_string(service.https_port()) + "/hack/rest/1.1.1/?");
  // Switching back applies to the next request without a new login.
  session.albums();

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].scheme, "http");
  EXPECT_EQ(requests[1].scheme, "http");
  EXPECT_EQ(requests[2].scheme, "https");
}

// The parameters are joined with '&' after the current prefix. The method is passed as a parameter
// like any other.
TEST_F(ServiceSessionTest, SendRequestJoinsTheParametersOntoThePrefixInForce) {
  const std::string reply = session.send_request({"method=smugmug.images.get", "AlbumID=7"});
  EXPECT_NE(reply.find("invalid"), std::string::npos);
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, "method=smugmug.images.get&AlbumID=7");
  // Only the three exchanges report their replies.
  EXPECT_TRUE(replies.empty());
}

// One refusal: the step, the service's code and message, and the one-line text expected from
// what().
struct RefusalTextCase {
  const char* name;
  SessionStep step;
  ReplyError error;
  std::string text;
};

void PrintTo(const RefusalTextCase& c, std::ostream* os) { *os << c.name; }

class RefusalText : public testing::TestWithParam<RefusalTextCase> {};

// The text is built from the step and the error alone, with no service involved.
TEST_P(RefusalText, IsOneShortLine) {
  const SessionRefusal refusal(GetParam().step, GetParam().error);
  EXPECT_EQ(refusal.what(), GetParam().text);
  // The service's own words stay as they came.
  EXPECT_EQ(refusal.code(), GetParam().error.code);
  EXPECT_EQ(refusal.message(), GetParam().error.message);
}

// Each case is named by its own name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalText,
    testing::Values(
        RefusalTextCase{"CodeAndMessage", SessionStep::Logout, {"3", "invalid session"},
                        "The service refused the logout: invalid session (code 3)."},
        RefusalTextCase{"MessageWithItsOwnStop", SessionStep::Login, {"", "Try later."},
                        "The service refused the login: Try later."},
        RefusalTextCase{"CodeOnly", SessionStep::AlbumList, {"15", ""},
                        "The service refused the album list: no message (code 15)."},
        RefusalTextCase{"ControlCharacters", SessionStep::Login,
                        {"1\n2", "bad\x1b[31m\r\nlogin\x7f"},
                        "The service refused the login: bad [31m  login  (code 1 2)."},
        RefusalTextCase{"LongMessageCutAtACharacter", SessionStep::Login,
                        {"9", std::string(199, 'a') + "\xC3\xA9" + std::string(50, 'b')},
                        "The service refused the login: " + std::string(199, 'a') +
                            "... (code 9)."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pixhoard
