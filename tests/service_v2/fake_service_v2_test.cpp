// The fake service's own checks, where the program's requests do not reach:
// token requests sent as a POST (every parameter in the Authorization header),
// and signatures it must refuse.

#include "fake_service_v2/fake_service_v2.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

#include "service/v2/oauth1_signer.h"

namespace pixhoard::v2 {
namespace {

// The client trusts only the fake's own CA, so every request goes over verified TLS.
class FakeServiceV2Test : public testing::Test {
 protected:
  FakeServiceV2Test() : fake_("k", "s"), client_(fake_.base()) {
    client_.set_ca_cert_path(fake_.ca_file().c_str());
    client_.enable_server_certificate_verification(true);
  }

  // An Authorization header for a POST to `path` without a body.
  std::string post_authorization(const std::string& path, const std::string& consumer_secret) {
    // OAuth 1.0 parameters for a request token, without a token. Each call gets a fresh nonce from
    // the counter.
    Params oauth = {{"oauth_consumer_key", "k"},
                    {"oauth_nonce", "nonce" + std::to_string(nonce_++)},
                    {"oauth_signature_method", "HMAC-SHA1"},
                    {"oauth_timestamp", std::to_string(std::time(nullptr))},
                    {"oauth_version", "1.0"},
                    {"oauth_callback", "oob"}};
    // Signed with the given consumer secret and empty token values. A wrong secret produces a
    // signature the fake must reject.
    const std::string signature = hmac_sha1_signature(
        signature_base("POST", fake_.base() + path, oauth), {"k", consumer_secret, "", ""});
    std::string header = "OAuth ";
    oauth.emplace_back("oauth_signature", signature);
    for (const auto& [name, value] : oauth) {
      header += percent_encode(name) + "=\"" + percent_encode(value) + "\", ";
    }
    // Drops the ", " left after the last parameter.
    return header.substr(0, header.size() - 2);
  }

  fake_v2::FakeServiceV2 fake_;
  httplib::Client client_;
  int nonce_ = 0;
};

TEST_F(FakeServiceV2Test, ATokenRequestMayComeAsAPost) {
  const std::string path = "/services/oauth/1.0a/getRequestToken";
  const struct {
    const char* secret;
    int status;
  } cases[] = {{"s", 200}, {"wrong", 401}};
  for (const auto& c : cases) {
    const auto reply =
        client_.Post(path, {{"Authorization", post_authorization(path, c.secret)}}, "",
                     "application/x-www-form-urlencoded");
    // A failed connection fails here with the library's error text, instead of crashing on the
    // empty reply below.
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, c.status) << reply->body;
    if (c.status == 200) {
      EXPECT_NE(reply->body.find("oauth_token="), std::string::npos);
    }
  }
}

TEST_F(FakeServiceV2Test, RefusesMissingOrReplayedSignatures) {
  fake_.set_account({"nick", {}});
  const fake_v2::FakeServiceV2::Token token = fake_.grant_access();
  const OAuth1Signer signer({"k", "s", token.token, token.secret});
  const std::string url = fake_.base() + "/api/v2!authuser";
  // Skips the 15 characters of "Authorization: " to leave only the header value.
  const std::string header = signer.authorization(url).substr(15);  // after "Authorization: "
  const httplib::Headers json = {{"Accept", "application/json"}};
  auto with = [&](const std::string& authorization) {
    httplib::Headers headers = json;
    if (!authorization.empty()) headers.emplace("Authorization", authorization);
    return client_.Get("/api/v2!authuser", headers);
  };
  const struct {
    std::string authorization;
    int status;
    const char* problem;
  } cases[] = {
      {header, 200, ""},
      {header, 401, "nonce_used"},
      {"", 401, "parameter_absent"},
      {signer.authorization(url + "?x=1").substr(15), 401, "signature_invalid"},
      {OAuth1Signer({"k", "s", "unknown", "x"}).authorization(url).substr(15), 401, "token_rejected"},
      {OAuth1Signer({"other", "s", token.token, token.secret}).authorization(url).substr(15), 401,
       "consumer_key_unknown"},
      {signer.authorization(url, {}, "n", 1000).substr(15), 401, "timestamp_refused"},
  };
  for (const auto& c : cases) {
    const auto reply = with(c.authorization);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status) << c.problem << ": " << reply->body;
    // The reply body must name the specific problem, not just return 401.
    EXPECT_NE(reply->body.find(c.problem), std::string::npos) << reply->body;
  }
  // Without asking for JSON, a browser's page.
  const auto page = client_.Get("/api/v2!authuser");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
}

TEST_F(FakeServiceV2Test, TheApprovalPageShowsTheCodeAndEscapesWhatTheLinkSays) {
  const std::string path = "/services/oauth/1.0a/getRequestToken";
  const auto token_reply = client_.Post(path, {{"Authorization", post_authorization(path, "s")}},
                                        "", "application/x-www-form-urlencoded");
  ASSERT_TRUE(token_reply);
  ASSERT_EQ(token_reply->status, 200) << token_reply->body;
  const std::string body = token_reply->body;
  // Skips the 12 characters of "oauth_token=". The token runs up to the next '&'.
  const std::size_t start = body.find("oauth_token=") + 12;
  const std::string request_token = body.substr(start, body.find('&', start) - start);

  // The Access value is a percent-encoded script tag. The page must show it escaped and never as
  // raw markup.
  const auto page = client_.Get("/services/oauth/1.0a/authorize?oauth_token=" + request_token +
                                "&Access=%3Cscript%3Ex%3C%2Fscript%3E&Permissions=Read");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<title>"), std::string::npos);
  EXPECT_NE(page->body.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos) << page->body;
  EXPECT_EQ(page->body.find("<script>"), std::string::npos) << page->body;
  const std::string mark = "<span id=\"code\">";
  const std::size_t code_at = page->body.find(mark);
  ASSERT_NE(code_at, std::string::npos) << page->body;
  // Seven characters are taken, and the first non-digit must be at position 6. So the code is
  // exactly six digits followed by something else.
  const std::string code = page->body.substr(code_at + mark.size(), 7);
  EXPECT_EQ(code.find_first_not_of("0123456789"), 6u) << code;

  // A link the fake does not know says to start again.
  const auto again = client_.Get("/services/oauth/1.0a/authorize?oauth_token=unknown");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 400);
  EXPECT_NE(again->body.find("no longer valid"), std::string::npos) << again->body;
}

TEST_F(FakeServiceV2Test, ListensOnTheFixedPortAskedForAndRefusesATakenOne) {
  EXPECT_EQ(fake_.base(), "https://127.0.0.1:" + std::to_string(fake_.port()));
  // A second fake asked for a port already in use fails at construction instead of sharing the
  // port.
  EXPECT_THROW(fake_v2::FakeServiceV2("k", "s", fake_.port()), std::runtime_error);
}

}  // namespace
}  // namespace pixhoard::v2
