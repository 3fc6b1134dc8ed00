// Signing in out of band against the fake service, which checks every signature
// with its own code.

#include "service/v2/v2_sign_in.h"

#include <gtest/gtest.h>

#include "fake_service_v2/approval_code.h"
#include "net/http_client.h"
#include "service/service_refusal.h"
#include "service/v2/v2_albums.h"
#include "v2_fixture.h"

namespace pixhoard::v2 {
namespace {

class V2SignInTest : public V2Fixture {
 protected:
  // The account has exactly one album, so listing one album after sign-in proves the granted token
  // reads this account.
  V2SignInTest() { fake_.set_account({"nick", {{"K1", "First", "/First", {}}}}); }

  std::string oauth_base() const { return fake_.base() + "/services/oauth/1.0a"; }

  // What the user reads on the approval page: the six-digit code.
  std::string code_shown_at(const std::string& authorize_url) {
    // A code of the wrong length is reported but still returned, so the test goes on and fails at
    // the step that uses it.
    const std::string code = fake_v2::code_on_approval_page(authorize_url, fake_.ca_file());
    EXPECT_EQ(code.size(), 6u) << "the page shows no code";
    return code;
  }
};

TEST_F(V2SignInTest, ThreeStepsGiveAnAccessTokenThatReadsTheAccount) {
  V2SignIn sign_in(request_, oauth_base(), kAppKey, kAppSecret);
  const std::string authorize = sign_in.start();
  // rfind with start position 0 only matches at the beginning, so this checks that the URL starts
  // with the authorize prefix.
  EXPECT_EQ(authorize.rfind(oauth_base() + "/authorize?oauth_token=", 0), 0u) << authorize;
  EXPECT_NE(authorize.find("&Access=Full&Permissions=Read"), std::string::npos) << authorize;

  const std::string code = code_shown_at(authorize);
  // The code is split by a space and wrapped in whitespace and a newline, so finish must strip
  // these. The check on the verifier below expects the bare six digits to be sent.
  const AccessToken token = sign_in.finish(" " + code.substr(0, 3) + " " + code.substr(3) + "\n");
  EXPECT_FALSE(token.token.empty());
  EXPECT_FALSE(token.secret.empty());

  // The signer is built from the app key and secret plus the granted token and secret. A
  // successful listing with no refused signatures shows that the service accepts the pair.
  V2Api api(request_, fake_.base(), OAuth1Signer({kAppKey, kAppSecret, token.token, token.secret}));
  ASSERT_EQ(list_albums(api).size(), 1u);
  EXPECT_EQ(fake_.refused_signatures(), 0);

  const auto requests = fake_.requests();
  // At least three requests are needed before requests[2] can be read. The first and third are the
  // two token exchanges.
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/services/oauth/1.0a/getRequestToken");
  EXPECT_NE(requests[0].authorization.find("oauth_callback=\"oob\""), std::string::npos);
  EXPECT_EQ(requests[2].path, "/services/oauth/1.0a/getAccessToken");
  EXPECT_NE(requests[2].authorization.find("oauth_verifier=\"" + code + "\""), std::string::npos);
}

TEST_F(V2SignInTest, AWrongCodeIsRefusedAndTheRequestTokenIsSpent) {
  V2SignIn sign_in(request_, oauth_base(), kAppKey, kAppSecret);
  const std::string code = code_shown_at(sign_in.start());
  // This is a six-digit code that differs from the real one, even when the real one happens to be
  // 000000.
  const std::string wrong = code == "000000" ? "111111" : "000000";
  try {
    sign_in.finish(wrong);
    FAIL() << "accepted";
  } catch (const ServiceRefusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("did not accept the code"), std::string::npos)
        << refusal.what();
  }
  // A request token works once: the right code now needs a new start.
  EXPECT_THROW(sign_in.finish(code), std::logic_error);
}

TEST_F(V2SignInTest, ACodeThatIsNotSixDigitsNeverLeaves) {
  V2SignIn sign_in(request_, oauth_base(), kAppKey, kAppSecret);
  sign_in.start();
  // Clearing after start means an empty log at the end proves none of the malformed codes was
  // sent.
  fake_.clear_requests();
  // The last entry is six full-width digits, so the check must accept only ASCII digits.
  for (const char* code : {"", "12345", "1234567", "12a456", "１２３４５６"}) {
    EXPECT_THROW(sign_in.finish(code), ServiceRefusal) << code;
  }
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(V2SignInTest, AWrongSecretIsNamed) {
  // With a wrong secret, the very first signed request in start is refused, and the message names
  // the variable to correct.
  V2SignIn sign_in(request_, oauth_base(), kAppKey, "not the secret");
  try {
    sign_in.start();
    FAIL() << "accepted";
  } catch (const ServiceRefusal& refusal) {
    EXPECT_EQ(refusal.code(), "401");
    EXPECT_EQ(refusal.message(), "oauth_problem=signature_invalid");
    EXPECT_NE(std::string(refusal.what()).find("PIXHOARD_API_SECRET"), std::string::npos);
  }
  // Exactly one refusal shows that start stopped after its first request.
  EXPECT_EQ(fake_.refused_signatures(), 1);
}

TEST_F(V2SignInTest, TermsNotAcceptedInWords) {
  // Only the next request to this path gets the 401 JSON reply; the test checks that the body's
  // message reaches what().
  fake_.fail_next("/services/oauth/1.0a/getRequestToken",
                  {401, "application/json",
                   R"({"Code":401,"Message":"The API terms have not been accepted for this key"})"});
  V2SignIn sign_in(request_, oauth_base(), kAppKey, kAppSecret);
  try {
    sign_in.start();
    FAIL() << "accepted";
  } catch (const ServiceRefusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("terms have not been accepted"), std::string::npos)
        << refusal.what();
  }
}

}  // namespace
}  // namespace pixhoard::v2
