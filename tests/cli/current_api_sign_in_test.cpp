// pixhoard-cli login and logout on the current API, and albums and fetch
// without a usable sign-in: what is stored where, what is never printed, and
// how each ends.

#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "current_api_fixture.h"

namespace pixhoard::cli_test {
namespace {

using namespace std::chrono_literals;

// The values of a sign-in file's lines.
std::map<std::string, std::string> token_lines(const fs::path& file) {
  std::map<std::string, std::string> values;
  std::istringstream text(read_file(file));
  std::string line;
  while (std::getline(text, line)) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

struct LoginRun {
  CliResult result;
  std::string url;
};

class SignInTest : public CurrentApiTest {
 protected:
  void SetUp() override {
    CurrentApiTest::SetUp();
    fake_.set_account({"nick", {{"Ak", "Trip", "/Travel/Trip", {}}}});
  }

  // Runs login, reads the code its address shows, answers with `answer(code)`
  // on standard input and ends the input.
  LoginRun login(std::string (*answer)(const std::string& code)) {
    CliProcess process({{"login"}, env(), Input::Pipe});
    LoginRun attempt;
    // The two streams are read apart: the address may come in after the prompt.
    if (process.wait_for_error("six-digit code", 30s) && process.wait_for_output("\n", 30s)) {
      const std::string out = process.out();
      attempt.url = out.substr(0, out.find('\n'));
      process.type(answer(code_from(attempt.url)));
    }
    process.close_input();
    attempt.result.status = process.wait(60s).value_or(-1);
    process.drain();
    attempt.result.out = process.out();
    attempt.result.err = process.err();
    return attempt;
  }
};

TEST_F(SignInTest, LoginWithThePageCodeKeepsTheTokenInAPrivateFileAndNeverPrintsIt) {
  const auto started = std::chrono::steady_clock::now();
  const LoginRun attempt = login([](const std::string& code) { return " " + code + " \n"; });
  ASSERT_EQ(attempt.result.status, 0) << attempt.result.err;
  // The address alone on its first line, for copying; full access, read only.
  EXPECT_EQ(attempt.url.rfind(fake_.base() + "/services/oauth/1.0a/authorize?oauth_token=", 0), 0u)
      << attempt.url;
  EXPECT_NE(attempt.url.find("Access=Full"), std::string::npos);
  EXPECT_NE(attempt.url.find("Permissions=Read"), std::string::npos);
  // Where the sign-in went, said once, when it is stored.
  EXPECT_NE(attempt.result.err.find(token_file().string()), std::string::npos)
      << attempt.result.err;

  struct stat status {};
  ASSERT_EQ(::stat(token_file().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  std::map<std::string, std::string> stored = token_lines(token_file());
  const std::string token = stored["oauth_token"];
  const std::string secret = stored["oauth_token_secret"];
  ASSERT_FALSE(token.empty());
  ASSERT_FALSE(secret.empty());

  // The token serves the next run, which tells nothing about where it is
  // kept, only whose account it reads.
  const CliResult albums = run({"albums"});
  EXPECT_EQ(albums.status, 0) << albums.err;
  EXPECT_EQ(albums.out, "(Travel) Trip -Ak\n");
  EXPECT_EQ(albums.err, "pixhoard-cli: Signed in as nick.\n");
  EXPECT_EQ(fake_.refused_signatures(), 0);

  for (const std::string& text : {attempt.result.out, attempt.result.err, albums.out, albums.err}) {
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
  // No other file of the settings folder holds a trace of it.
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "home")) {
    if (!entry.is_regular_file() || entry.path() == token_file()) continue;
    const std::string content = read_file(entry.path());
    EXPECT_EQ(content.find(token), std::string::npos) << entry.path();
    EXPECT_EQ(content.find(secret), std::string::npos) << entry.path();
  }
  // No keyring answering must not hold up a run: both runs ended well within
  // the time a stalled keyring probe would take.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

struct CodeCase {
  const char* name;
  std::string (*answer)(const std::string& code);
  int status;
  const char* says;
};

std::ostream& operator<<(std::ostream& out, const CodeCase& row) { return out << row.name; }

const CodeCase kCodeCases[] = {
    {"wrong_code",
     [](const std::string& code) {
       if (code.empty()) return std::string("\n");
       std::string wrong = code;
       wrong[0] = wrong[0] == '9' ? '0' : static_cast<char>(wrong[0] + 1);
       return wrong + "\n";
     },
     3, "did not accept the code"},
    {"not_six_digits", [](const std::string&) { return std::string("12345\n"); }, 3, "six digits"},
    {"empty_line", [](const std::string&) { return std::string("  \n"); }, 2, "no code"},
    {"end_of_input", [](const std::string&) { return std::string(); }, 2, "no code"},
};

class CodeTest : public SignInTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(CodeTest, StoresNothing) {
  const CodeCase& row = GetParam();
  const LoginRun attempt = login(row.answer);
  EXPECT_EQ(attempt.result.status, row.status) << attempt.result.err;
  EXPECT_NE(attempt.result.err.find(row.says), std::string::npos) << attempt.result.err;
  EXPECT_EQ(attempt.result.out, attempt.url + "\n");
  EXPECT_FALSE(fs::exists(token_file()));
  EXPECT_FALSE(fs::exists(config_folder() / "access-token.new"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CodeTest, ::testing::ValuesIn(kCodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> env_changes;
  int status;
  const char* says;
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& row) { return out << row.name; }

const RefusedCase kRefusedCases[] = {
    {"albums_not_signed_in", {"albums"}, {}, 3, "pixhoard-cli login"},
    {"fetch_not_signed_in", {"fetch", "--all"}, {}, 3, "pixhoard-cli login"},
    {"login_on_the_old_api", {"login"}, {{"PIXHOARD_API", "1.1.1"}}, 2, "PIXHOARD_API=2"},
    {"logout_on_the_old_api", {"logout"}, {{"PIXHOARD_API", "1.1.1"}}, 2, "PIXHOARD_API=2"},
    {"login_without_secret", {"login"}, {{"PIXHOARD_API_SECRET", ""}}, 2, "PIXHOARD_API_SECRET"},
    {"albums_without_ssl", {"albums", "--no-ssl"}, {}, 2, "HTTPS only"},
    {"login_without_ssl", {"login", "--no-ssl"}, {}, 2, "HTTPS only"},
    {"login_with_fetch_option", {"login", "--overwrite"}, {}, 2, "fetch only"},
};

class RefusedTest : public SignInTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, EndsBeforeAnyRequest) {
  const RefusedCase& row = GetParam();
  const std::map<std::string, std::string> environment = changed_env(env(), row.env_changes);
  std::vector<std::string> args = row.args;
  if (args.front() == "fetch") args.insert(args.end(), {"-o", output_.string()});
  const CliResult result = run_cli({args, environment});
  EXPECT_EQ(result.status, row.status) << result.err;
  EXPECT_NE(result.err.find(row.says), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_FALSE(fs::exists(token_file()));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The current API chosen in Preferences with a key whose secret is not kept:
// the command line names what to set and ends with status 2.
TEST_F(SignInTest, ASavedKeyWithoutItsSecretIsNamed) {
  fs::create_directories(config_folder());
  std::ofstream(config_folder() / "Settings.conf") << "[General]\napi=2\napi_key=saved-key\n";
  const std::map<std::string, std::string> environment = changed_env(
      env(), {{"PIXHOARD_API", ""}, {"PIXHOARD_API_KEY", ""}, {"PIXHOARD_API_SECRET", ""}});
  const CliResult albums = run_cli({{"albums"}, environment});
  EXPECT_EQ(albums.status, 2) << albums.err;
  EXPECT_NE(albums.err.find("no secret is kept for the saved key"), std::string::npos) << albums.err;
  EXPECT_NE(albums.err.find("PIXHOARD_API_SECRET"), std::string::npos) << albums.err;
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(SignInTest, LogoutForgetsTheSignInWithoutAskingTheService) {
  sign_in_directly();
  ASSERT_EQ(run({"albums"}).status, 0);
  fake_.clear_requests();

  const CliResult logout = run({"logout"});
  EXPECT_EQ(logout.status, 0) << logout.err;
  EXPECT_NE(logout.out.find("Signed out"), std::string::npos) << logout.out;
  EXPECT_FALSE(fs::exists(token_file()));
  EXPECT_TRUE(fake_.requests().empty());

  const CliResult albums = run({"albums"});
  EXPECT_EQ(albums.status, 3);
  EXPECT_NE(albums.err.find("pixhoard-cli login"), std::string::npos) << albums.err;
  EXPECT_EQ(albums.out, "");

  const CliResult again = run({"logout"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("Not signed in"), std::string::npos) << again.out;
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(SignInTest, ATokenTheServiceRefusesIsForgottenWithTheServicesWords) {
  v2::FileTokenStore(token_file().string()).save(kKey, {"revoked-token", "revoked-secret"});
  const CliResult albums = run({"albums"});
  // A status of its own, apart from "not signed in" (3).
  EXPECT_EQ(albums.status, 6);
  EXPECT_NE(albums.err.find("token_rejected"), std::string::npos) << albums.err;
  EXPECT_NE(albums.err.find("pixhoard-cli login"), std::string::npos) << albums.err;
  EXPECT_EQ(albums.err.find("revoked-secret"), std::string::npos) << albums.err;
  EXPECT_EQ(albums.out, "");
  EXPECT_FALSE(fs::exists(token_file()));
}

TEST_F(SignInTest, ASignInFileOthersMayReadIsRefusedNotUsed) {
  sign_in_directly();
  fs::permissions(token_file(), fs::perms::group_read, fs::perm_options::add);
  const CliResult albums = run({"albums"});
  EXPECT_EQ(albums.status, 2);
  EXPECT_NE(albums.err.find("other users"), std::string::npos) << albums.err;
  EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
}  // namespace pixhoard::cli_test
