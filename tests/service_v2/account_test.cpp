// The account as a front end holds it, over both protocols against their
// fakes: sign-in, albums, the signed-in user's name, a job's image source and
// the logout; then what only the current API's kept sign-in does (the prompt's
// answers, the name read with the album list, a revoked sign-in, the store
// chosen at its first use).

#include "service/account.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_service/fake_endpoint.h"
#include "fake_service/fake_service.h"
#include "fake_service_v2/approval_code.h"
#include "fake_service_v2/fake_service_v2.h"
#include "fake_service_v2/image_kinds.h"
#include "net/http_client.h"
#include "service/rest/rest_account.h"
#include "service/rest/service_session.h"
#include "service/service_refusal.h"
#include "service/v2/v2_account.h"
#include "v2_fixture.h"

namespace pixhoard {
namespace {

namespace fs = std::filesystem;

// Key the REST fake is given and the REST config is given, so both sides agree.
const std::string kRestKey = "SESSIONKEY0123456789abcdefghijkl";

// Answers as a user would: a password, or the code the approval page shows.
class ScriptedPrompt : public SignInPrompt {
 public:
  // Code answers with the page's code, WrongCode with a code that differs from it, and GiveUp with
  // no code at all.
  enum class Answer { Code, WrongCode, GiveUp };

  // Counts each time a password is asked for. The current API is expected never to ask.
  Credentials credentials() override {
    ++passwords_asked;
    return {user, password};
  }
  bool can_approve() override { return approvable; }
  // Reads the code off the approval page through the fake's CA, as a user would read it off the
  // screen.
  std::optional<std::string> approval_code(const std::string& url) override {
    ++pages_shown;
    if (answer == Answer::GiveUp) return std::nullopt;
    const std::string code = fake_v2::code_on_approval_page(url, ca_file);
    // Swapping between "000000" and "111111" always gives a code different from the real one.
    if (answer == Answer::WrongCode) return code == "000000" ? "111111" : "000000";
    return code;
  }

  std::string user;
  std::string password;
  std::string ca_file;
  bool approvable = true;
  Answer answer = Answer::Code;
  int passwords_asked = 0;
  int pages_shown = 0;
};

// Each test runs once per protocol. The fixture holds both fakes, so only the one the account uses
// receives requests.
class AccountTest : public testing::TestWithParam<ApiVersion> {
 protected:
  AccountTest() {
    rest_.add_account({"someone@example.org",
                       "pass word&=#+%",
                       kRestKey,
                       {{"9", "Misc", std::nullopt, {{"91", "a.jpg", "aaa"}, {"92", "b.jpg", "bb"}}},
                        {"7", "Lisbon", std::string("Travel"), {}}}});
    v2_.set_account({"nick",
                     {{"K9", "Misc", "/Misc",
                       {fake_v2::image("I91", "a.jpg", "aaa"), fake_v2::image("I92", "b.jpg", "bb")}},
                      {"K7", "Lisbon", "/Travel/Lisbon", {}}}});
    // A directory name made unique with the clock, so test runs do not share a kept sign-in.
    dir_ = fs::temp_directory_path() /
           ("pixhoard-account-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir_);
    prompt_.user = "someone@example.org";
    prompt_.password = "pass word&=#+%";
    prompt_.ca_file = v2_.ca_file();
  }
  // Removal errors are collected in a local error code so the destructor cannot throw.
  ~AccountTest() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  ServiceConfig rest_config() const {
    ServiceConfig config = fake::endpoint_config(rest_);
    config.api_key = kRestKey;
    return config;
  }
  // The current API listens over HTTPS only, so this config sets only the HTTPS port.
  ServiceConfig v2_config() const {
    ServiceConfig config;
    config.api = ApiVersion::V2;
    config.api_host = "127.0.0.1";
    config.https_port = v2_.port();
    config.ca_file = v2_.ca_file();
    config.api_key = v2::kAppKey;
    config.api_secret = v2::kAppSecret;
    return config;
  }
  std::string token_file() const { return (dir_ / "access-token").string(); }

  // The account for `api`, its sign-in kept in the test's own file.
  std::unique_ptr<Account> make(ApiVersion api) {
    if (api == ApiVersion::Rest1_1_1) {
      config_ = rest_config();
      client_ = std::make_unique<HttpClient>(HttpClient::Options{config_.ca_file, {}});
      session_ = std::make_unique<ServiceSession>(config_, *client_);
      return std::make_unique<RestAccount>(*session_);
    }
    config_ = v2_config();
    client_ = std::make_unique<HttpClient>(HttpClient::Options{config_.ca_file, {}});
    const std::string path = token_file();
    // The store factory counts its calls, so a test can see when the account first needs its
    // store.
    return std::make_unique<v2::V2Account>(config_, *client_, [this, path] {
      ++stores_chosen_;
      return v2::ChosenTokenStore{std::make_unique<v2::FileTokenStore>(path), "kept in a file"};
    });
  }
  // Reads the kept token straight from the file, without going through the account.
  std::optional<v2::AccessToken> kept_token() {
    return v2::FileTokenStore(token_file()).load(v2::kAppKey);
  }
  void keep_token(const v2::AccessToken& token) {
    v2::FileTokenStore(token_file()).save(v2::kAppKey, token);
  }
  // Asks the fake for a valid token and saves it as if an earlier run had signed in.
  void keep_granted_token() {
    const fake_v2::FakeServiceV2::Token token = v2_.grant_access();
    keep_token({token.token, token.secret});
  }
  // Counts the requests to one path, out of every request the current-API fake has logged.
  std::size_t v2_requests(const std::string& path) const {
    std::size_t count = 0;
    for (const fake_v2::Request& request : v2_.requests()) count += request.path == path ? 1 : 0;
    return count;
  }

  fake::FakeService rest_;
  fake_v2::FakeServiceV2 v2_{v2::kAppKey, v2::kAppSecret};
  fs::path dir_;
  ScriptedPrompt prompt_;
  ServiceConfig config_;
  std::unique_ptr<HttpClient> client_;
  std::unique_ptr<ServiceSession> session_;
  int stores_chosen_ = 0;
};

// What each protocol answers for the same account.
struct Expected {
  std::string user;
  std::vector<std::string> album_ids;  // in the order albums() gives them
  std::string album_with_images;
  std::vector<std::string> image_ids;
  // True only for REST. There, logout has a session to end; the current API keeps its sign-in
  // across runs instead.
  bool session_to_end;
};

// The same albums under each protocol's own ids, in the order albums() lists them.
Expected expected(ApiVersion api) {
  if (api == ApiVersion::Rest1_1_1) {
    return {"someone@example.org", {"9", "7"}, "9", {"91", "92"}, true};
  }
  return {"nick", {"K9", "K7"}, "K9", {"I91", "I92"}, false};
}

TEST_P(AccountTest, SignInListTellWhoAndLogOut) {
  const Expected want = expected(GetParam());
  const std::unique_ptr<Account> account = make(GetParam());
  // Only REST asks for a password; the current API goes through the approval page instead.
  EXPECT_EQ(account->uses_password(), GetParam() == ApiVersion::Rest1_1_1);

  ASSERT_TRUE(account->sign_in(prompt_));
  EXPECT_EQ(prompt_.passwords_asked, want.session_to_end ? 1 : 0);
  EXPECT_EQ(prompt_.pages_shown, want.session_to_end ? 0 : 1);
  // After a successful sign-in the current API still reports logged_in() as false.
  EXPECT_EQ(account->logged_in(), want.session_to_end);

  std::vector<std::string> ids;
  for (const AlbumInfo& album : account->albums()) ids.push_back(album.id);
  EXPECT_EQ(ids, want.album_ids);
  EXPECT_EQ(account->user_name(), want.user);

  const std::unique_ptr<ImageSource> source = account->image_source();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->list_images(AlbumRef(want.album_with_images, "entry")), want.image_ids);

  account->log_out();
  EXPECT_FALSE(account->logged_in());
  if (want.session_to_end) {
    EXPECT_EQ(rest_.requests_for("smugmug.logout").size(), 1u);
    // After a REST logout the name is gone. With the current API the token stays kept and the name
    // still answers.
    EXPECT_EQ(account->user_name(), "");
  } else {
    // The current API's sign-in outlives the run.
    EXPECT_TRUE(kept_token().has_value());
    EXPECT_EQ(account->user_name(), want.user);
  }
}

// A refused sign-in keeps what was in force before it.
TEST_P(AccountTest, ARefusedSignInKeepsTheEarlierOne) {
  const Expected want = expected(GetParam());
  const std::unique_ptr<Account> account = make(GetParam());
  // With a wrong code nothing is kept, and asking for the name demands a new sign-in. A correct
  // code afterwards signs in normally.
  if (GetParam() == ApiVersion::V2) {
    prompt_.answer = ScriptedPrompt::Answer::WrongCode;
    EXPECT_THROW(account->sign_in(prompt_), ServiceRefusal);
    EXPECT_FALSE(kept_token().has_value());
    EXPECT_THROW(account->user_name(), SignInNeeded);
    prompt_.answer = ScriptedPrompt::Answer::Code;
    ASSERT_TRUE(account->sign_in(prompt_));
    EXPECT_EQ(account->user_name(), want.user);
    return;
  }
  ASSERT_TRUE(account->sign_in(prompt_));
  const std::string session = session_->session_id();
  // The changed user makes the fake refuse the REST login. The first session and its user name
  // stay in force.
  prompt_.user = "intruder@example.org";
  EXPECT_THROW(account->sign_in(prompt_), SessionRefusal);
  EXPECT_EQ(account->user_name(), want.user);
  EXPECT_EQ(session_->session_id(), session);
  EXPECT_TRUE(account->logged_in());
}

INSTANTIATE_TEST_SUITE_P(Protocols, AccountTest,
                         testing::Values(ApiVersion::Rest1_1_1, ApiVersion::V2),
                         [](const auto& info) {
                           return info.param == ApiVersion::V2 ? std::string("CurrentApi")
                                                               : std::string("Rest");
                         });

using KeptSignInTest = AccountTest;

// How the prompt answers decides what is kept and what the service is asked.
struct PromptCase {
  const char* name;
  bool approvable;
  ScriptedPrompt::Answer answer;
  bool signed_in;        // sign_in's result, when it returns
  bool needs_sign_in;    // SignInNeeded
  bool refused;          // ServiceRefusal
  bool asks_service;     // any request at all
};

// The rows are an unattended prompt, giving up, a wrong code and the right code. Only the right
// code keeps a token. Only the unattended prompt sends no request.
const PromptCase kPromptCases[] = {
    {"UnattendedAsksNothing", false, ScriptedPrompt::Answer::Code, false, true, false, false},
    {"GivingUpKeepsNothing", true, ScriptedPrompt::Answer::GiveUp, false, false, false, true},
    {"AWrongCodeKeepsNothing", true, ScriptedPrompt::Answer::WrongCode, false, false, true, true},
    {"TheCodeKeepsTheSignIn", true, ScriptedPrompt::Answer::Code, true, false, false, true},
};

TEST_F(KeptSignInTest, PromptAnswers) {
  for (const PromptCase& row : kPromptCases) {
    SCOPED_TRACE(row.name);
    // Each row starts without a kept token and with an empty request log. Removing a file that
    // does not exist is not an error.
    fs::remove(token_file());
    v2_.clear_requests();
    const std::unique_ptr<Account> account = make(ApiVersion::V2);
    prompt_.approvable = row.approvable;
    prompt_.answer = row.answer;
    prompt_.pages_shown = 0;
    // Rows that throw are checked by the exception type. The rest are checked by the returned
    // value.
    if (row.needs_sign_in) {
      EXPECT_THROW(account->sign_in(prompt_), SignInNeeded);
    } else if (row.refused) {
      EXPECT_THROW(account->sign_in(prompt_), ServiceRefusal);
    } else {
      EXPECT_EQ(account->sign_in(prompt_), row.signed_in);
    }
    EXPECT_EQ(kept_token().has_value(), row.signed_in);
    EXPECT_EQ(!v2_.requests().empty(), row.asks_service);
    // No row ever asks for a password.
    EXPECT_EQ(prompt_.passwords_asked, 0);
  }
}

TEST_F(KeptSignInTest, AKeptSignInAsksNoOneAndTheAlbumListNamesTheUser) {
  keep_granted_token();
  const std::unique_ptr<Account> account = make(ApiVersion::V2);
  prompt_.approvable = false;
  // A kept token signs in without showing the page, even though the prompt cannot approve.
  ASSERT_TRUE(account->sign_in(prompt_));
  EXPECT_EQ(prompt_.pages_shown, 0);
  ASSERT_EQ(account->albums().size(), 2u);
  EXPECT_EQ(account->user_name(), "nick");
  // One request to the user path covers both the album list and the name that follows it.
  EXPECT_EQ(v2_requests("/api/v2!authuser"), 1u);

  // Without an album list the name is asked for, once.
  const std::unique_ptr<Account> fresh = make(ApiVersion::V2);
  // With no album list, the first call asks the service and the second is answered from memory.
  // That adds just one request.
  EXPECT_EQ(fresh->user_name(), "nick");
  EXPECT_EQ(fresh->user_name(), "nick");
  EXPECT_EQ(v2_requests("/api/v2!authuser"), 2u);
}

TEST_F(KeptSignInTest, ARevokedSignInIsForgottenWhenTheNameIsAsked) {
  keep_token({"revoked", "old secret"});
  const std::unique_ptr<Account> account = make(ApiVersion::V2);
  // A kept token is accepted at sign-in without checking it with the service.
  ASSERT_TRUE(account->sign_in(prompt_));
  EXPECT_EQ(prompt_.pages_shown, 0);
  // The service rejects the token when the name is asked for. The account then throws and deletes
  // the kept token.
  EXPECT_THROW(account->user_name(), SignInNeeded);
  EXPECT_FALSE(kept_token().has_value());
  // The next sign-in goes through the page again.
  ASSERT_TRUE(account->sign_in(prompt_));
  EXPECT_EQ(prompt_.pages_shown, 1);
  EXPECT_EQ(account->user_name(), "nick");
}

// Constructing the account does not choose a store. After sign-in and the album list it has been
// chosen once, and the store's warning is available from then on.
TEST_F(KeptSignInTest, TheStoreIsChosenAtItsFirstUseAndItsWarningToldAfter) {
  const std::unique_ptr<Account> account = make(ApiVersion::V2);
  EXPECT_EQ(stores_chosen_, 0);
  EXPECT_EQ(account->sign_in_warning(), "");
  ASSERT_TRUE(account->sign_in(prompt_));
  ASSERT_EQ(account->albums().size(), 2u);
  EXPECT_EQ(stores_chosen_, 1);
  EXPECT_EQ(account->sign_in_warning(), "kept in a file");
}

}  // namespace
}  // namespace pixhoard
