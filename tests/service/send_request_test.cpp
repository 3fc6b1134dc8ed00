// send_request against the local fake service: awkward values reach it intact,
// and its replies read back through the reply readers.

#include <gtest/gtest.h>

#include <string>

#include "fake_service/fake_service.h"
#include "net/http_client.h"
#include "service/rest/replies.h"
#include "service/rest/requests.h"

namespace pixhoard {
namespace {

// The API key registered with the fake account and sent with each request.
constexpr const char* kKey = "0123456789abcdefABCDEF0123456789";

// The email and password hold characters that percent-encoding must carry, and the service must
// log them back as the same bytes.
TEST(SendRequest, AwkwardLoginValuesReachTheServiceIntact) {
  fake::FakeService service(fake::TestCertificates::get());
  const std::string email = "a+b@example.test";
  const std::string password = "p&w=1#2 %+\xC3\xA9~";
  service.add_account({email, password, kKey,
                       {{"77", "Fish & Chips <2006>", "Caf\xC3\xA9 \"Q\""}, {"78", "Snow", {}}}});
  // The client trusts the fake service's CA file, so the TLS connection to it can be made.
  HttpClient httpc(HttpClient::Options{service.ca_file(), {}});
  httpc.set_transport(Transport::Tls);
  const std::string prefix = service.https_base() + "/hack/rest/1.1.1/?";

  // Login comes first: its session id is needed by the albums and logout requests.
  const std::string login = send_request(httpc, prefix, login_params(email, password, kKey));
  ASSERT_TRUE(reply_is_ok(login)) << login;
  const std::string session_id = read_session_id(login);
  ASSERT_FALSE(session_id.empty());

  const auto logged = service.requests_for("smugmug.login.withPassword");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].param("EmailAddress"), email);
  EXPECT_EQ(logged[0].param("Password"), password);
  // The logged target plus scheme, host and port must equal the composed URL, so send_request
  // sends that URL unchanged.
  EXPECT_EQ("https://127.0.0.1:" + std::to_string(service.https_port()) + logged[0].target,
            compose_request_url(prefix, login_params(email, password, kKey)));

  const std::string albums = send_request(httpc, prefix, albums_params(kKey, session_id));
  ASSERT_TRUE(reply_is_ok(albums)) << albums;
  const std::vector<AlbumInfo> read = read_albums(albums);
  ASSERT_EQ(read.size(), 2u);
  // The entries come from the account's album data. The second album has no category and gives
  // "()".
  EXPECT_EQ(album_entry(read[0]), "(Caf\xC3\xA9 \"Q\") Fish & Chips <2006> -77");
  EXPECT_EQ(album_entry(read[1]), "() Snow -78");

  EXPECT_TRUE(reply_is_ok(send_request(httpc, prefix, logout_params(session_id, kKey))));
  // A wrong password must make the login reply fail.
  EXPECT_FALSE(reply_is_ok(send_request(httpc, prefix, login_params(email, "p&w", kKey))));
}

}  // namespace
}  // namespace pixhoard
