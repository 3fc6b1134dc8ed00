// Command lines that cannot run: each fails with status 2 before anything is
// sent, and says why without repeating a secret it was given.

#include <signal.h>

#include "cli_fixture.h"

namespace pixhoard::cli_test {
namespace {

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> env_changes;  // "" removes the variable
  const char* says;                                // a part of the message
  const char* secret = nullptr;                    // must appear nowhere
};

std::ostream& operator<<(std::ostream& out, const UsageCase& row) { return out << row.name; }

const std::string kUser = "cli@pixhoard.test";

const UsageCase kUsageCases[] = {
    {"no_command", {}, {}, "no command"},
    {"unknown_command", {"frobnicate"}, {}, "unknown command"},
    {"unknown_option", {"albums", "-u", kUser, "--bogus"}, {}, "bogus"},
    {"two_commands", {"albums", "fetch"}, {}, "one command at a time"},
    {"fetch_without_selection", {"fetch", "-u", kUser}, {}, "exactly one of"},
    {"two_selections", {"fetch", "-u", kUser, "--all", "--match", "x"}, {}, "exactly one of"},
    {"empty_match", {"fetch", "-u", kUser, "--match", ""}, {}, "--match"},
    {"transfers_zero", {"fetch", "-u", kUser, "--all", "--transfers", "0"}, {}, "1 to 16"},
    {"transfers_seventeen", {"fetch", "-u", kUser, "--all", "--transfers", "17"}, {}, "1 to 16"},
    {"transfers_not_a_number", {"fetch", "-u", kUser, "--all", "--transfers", "four"}, {}, "1 to 16"},
    {"fetch_option_for_albums", {"albums", "-u", kUser, "--overwrite"}, {}, "fetch only"},
    {"sidecars_option_for_albums", {"albums", "-u", kUser, "--no-sidecars"}, {}, "fetch only"},
    {"password_as_option", {"albums", "-u", kUser, "--password=hunter2"}, {}, "never taken", "hunter2"},
    {"password_as_short_option", {"albums", "-u", kUser, "-phunter2"}, {}, "never taken", "hunter2"},
    {"proxy_scheme", {"albums", "-u", kUser, "--proxy", "socks5://me:topsecret@127.0.0.1:1080"}, {},
     "--proxy", "topsecret"},
    {"proxy_without_port", {"albums", "-u", kUser, "--proxy", "http://me:topsecret@127.0.0.1"}, {},
     "--proxy", "topsecret"},
    {"proxy_port_out_of_range", {"albums", "-u", kUser, "--proxy", "http://127.0.0.1:70000"}, {},
     "--proxy"},
    {"proxy_with_path", {"albums", "-u", kUser, "--proxy", "http://me:topsecret@127.0.0.1:3128/x"}, {},
     "--proxy", "topsecret"},
    {"missing_output_folder", {"fetch", "-u", kUser, "--all", "-o", "/nonexistent/pixhoard"}, {},
     "does not exist"},
    {"no_user_saved", {"albums"}, {}, "no user name"},
    {"no_password_source", {"albums", "-u", kUser}, {{"PIXHOARD_PASSWORD", ""}}, "no password"},
    {"unreadable_password_file", {"albums", "-u", kUser, "--password-file", "/nonexistent/pw"},
     {{"PIXHOARD_PASSWORD", ""}}, "password file"},
    {"failing_password_command", {"albums", "-u", kUser, "--password-command", "echo topsecret; exit 3"},
     {{"PIXHOARD_PASSWORD", ""}}, "exit status 3", "topsecret"},
    {"unusable_port_variable", {"albums", "-u", kUser}, {{"PIXHOARD_HTTPS_PORT", "443x"}},
     "PIXHOARD_HTTPS_PORT"},
    // The current API without the application's secret: stopped before any request.
    {"current_api_without_secret",
     {"albums"},
     {{"PIXHOARD_API", "2"}, {"PIXHOARD_API_SECRET", ""}},
     "PIXHOARD_API_SECRET"},
};

class UsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, FailsWithStatusTwoBeforeAnyRequest) {
  const UsageCase& row = GetParam();
  const std::map<std::string, std::string> environment = changed_env(env(), row.env_changes);
  const CliResult result = run_cli({row.args, environment});
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_NE(result.err.find(row.says), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  if (row.secret != nullptr) {
    EXPECT_EQ(result.err.find(row.secret), std::string::npos) << result.err;
  }
  EXPECT_TRUE(service_.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageTest, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, HelpAndVersionPrintAndSucceed) {
  const CliResult help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--all", "--album", "--match", "--overwrite", "--transfers", "--dry-run",
                             "--json", "--no-sidecars", "--user", "--output", "--no-ssl", "--proxy",
                             "--password-file", "--password-command", "--version", "PIXHOARD_PASSWORD",
                             "PIXHOARD_CA_FILE", "login", "logout", "PIXHOARD_API=2",
                             "PIXHOARD_API_SECRET"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const CliResult version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("pixhoard-cli ", 0), 0u) << version.out;
  EXPECT_TRUE(service_.requests().empty());
}

struct NoServiceCase {
  const char* name;
  bool wrong_password;
  bool closed_port;
};

std::ostream& operator<<(std::ostream& out, const NoServiceCase& row) { return out << row.name; }

class NoServiceTest : public CliTest, public ::testing::WithParamInterface<NoServiceCase> {};

// A port nothing listens on: bound, then closed again.
int closed_port() {
  fake::FakeService gone;
  return gone.https_port();
}

TEST_P(NoServiceTest, EndsWithStatusThreeAndSendsNoLogout) {
  const NoServiceCase& row = GetParam();
  std::map<std::string, std::string> environment = env();
  if (row.wrong_password) environment["PIXHOARD_PASSWORD"] = "not the password";
  if (row.closed_port) environment["PIXHOARD_HTTPS_PORT"] = std::to_string(closed_port());
  const CliResult result = run_cli({{"fetch", "-u", kEmail, "-o", output_.string(), "--all"}, environment});
  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_NE(result.err, "");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(count_requests("smugmug.logout"), 0u);
  EXPECT_EQ(count_requests("smugmug.images.get"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoServiceTest,
                         ::testing::Values(NoServiceCase{"login_refused", true, false},
                                           NoServiceCase{"service_unreachable", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pixhoard::cli_test
