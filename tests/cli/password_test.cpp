// Each password source, the order in which they apply, and the password in no
// request but the login.

#include "cli_fixture.h"

namespace pixhoard::cli_test {
namespace {

using namespace std::chrono_literals;

// The source each case gives the password through.
enum class Source { Variable, File, Command };

struct SourceCase {
  const char* name;
  Source source;  // Variable: a file with a wrong password is given too, and ignored
};

std::ostream& operator<<(std::ostream& out, const SourceCase& row) { return out << row.name; }

class PasswordTest : public CliTest, public ::testing::WithParamInterface<SourceCase> {
 protected:
  // The password reached the service in the login and nowhere else.
  void expect_only_in_login() const {
    // Exactly one login request, and it carries the password as its Password parameter.
    ASSERT_EQ(count_requests("smugmug.login.withPassword"), 1u);
    EXPECT_EQ(service_.requests_for("smugmug.login.withPassword")[0].param("Password"), kPassword);
    const std::string bare = "ss&word";  // a part that survives most encodings
    // Every other request is searched in its target, in each parameter value and in each header
    // value.
    for (const fake::RecordedRequest& request : service_.requests()) {
      if (request.param("method") == "smugmug.login.withPassword") continue;
      EXPECT_EQ(request.target.find(bare), std::string::npos) << request.target;
      for (const auto& [name, value] : request.params) EXPECT_NE(value, kPassword) << name;
      for (const auto& [name, value] : request.headers) {
        EXPECT_EQ(value.find(bare), std::string::npos) << name;
      }
    }
  }
};

TEST_P(PasswordTest, LogsInWithTheSourcesPassword) {
  const SourceCase& row = GetParam();
  // The Variable case keeps PIXHOARD_PASSWORD from env() and also passes a file with a wrong
  // password, so a successful login shows that the variable wins.
  std::map<std::string, std::string> environment = env();
  std::vector<std::string> args = {"fetch", "-u", kEmail, "-o", output_.string(), "--all"};
  const fs::path file = root_ / "password.txt";
  // The file has a second line, so the File and Command cases show that only the first line is
  // used.
  std::ofstream(file) << kPassword << "\nsecond line\n";
  switch (row.source) {
    case Source::Variable:
      args.insert(args.end(), {"--password-file", (root_ / "wrong.txt").string()});
      std::ofstream(root_ / "wrong.txt") << "wrong\n";
      break;
    case Source::File:
      // With the variable removed, the file is the only source left.
      environment.erase("PIXHOARD_PASSWORD");
      args.insert(args.end(), {"--password-file", file.string()});
      break;
    case Source::Command:
      environment.erase("PIXHOARD_PASSWORD");
      // The command prints the same two-line file, so its first line must be the password.
      args.insert(args.end(), {"--password-command", "cat '" + file.string() + "'"});
      break;
  }
  const CliResult result = run_cli({args, environment});
  EXPECT_EQ(result.status, 0) << result.err;
  // Neither output stream may echo the password.
  EXPECT_EQ(result.out.find(kPassword), std::string::npos);
  EXPECT_EQ(result.err.find(kPassword), std::string::npos);
  expect_only_in_login();
  // Each run ends with exactly one logout.
  EXPECT_EQ(count_requests("smugmug.logout"), 1u);
}

// Test names come from each row's name, and operator<< prints that name in failure messages.
INSTANTIATE_TEST_SUITE_P(Sources, PasswordTest,
                         ::testing::Values(SourceCase{"variable_before_file", Source::Variable},
                                           SourceCase{"file_first_line", Source::File},
                                           SourceCase{"command_first_line", Source::Command}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PasswordTest, PromptsOnATerminalWithoutEcho) {
  std::map<std::string, std::string> environment = env();
  environment.erase("PIXHOARD_PASSWORD");
  // With no variable and no file, the CLI must prompt; Input::Terminal gives it a terminal to
  // prompt on.
  CliProcess process({{"albums", "-u", kEmail}, environment, Input::Terminal});
  ASSERT_TRUE(process.wait_for_output("Password for " + std::string(kEmail) + ": ", 30s)) << process.out();
  process.type(std::string(kPassword) + "\n");
  const std::optional<int> status = process.wait(60s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  // Reads the remaining output before searching it, so an echoed password would be caught.
  process.drain();
  const std::string screen = process.out();
  EXPECT_EQ(screen.find(kPassword), std::string::npos) << screen;
  // The album listing shows that the typed password signed in.
  EXPECT_NE(screen.find("(Travel) Lisbon -7"), std::string::npos) << screen;
  expect_only_in_login();
}

}  // namespace
}  // namespace pixhoard::cli_test
