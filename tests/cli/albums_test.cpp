// pixhoard-cli albums: the list as the window shows it, then the logout.

#include "cli_fixture.h"

namespace pixhoard::cli_test {
namespace {

// Every entry ends in a newline, so the text matches the program's output line for line. An empty
// list gives "".
std::string lines(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += entry + "\n";
  return text;
}

// The saved settings supply the user and folder, so no -u is given. The login must use the saved
// email exactly once, logout must be the last request, and every request must go over https.
TEST_F(CliTest, AlbumsPrintsTheWindowsListForTheSavedUserAndLogsOut) {
  save_settings(kEmail, output_.string());
  const CliResult result = run({"albums"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, lines(window_entries()));
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(count_requests("smugmug.login.withPassword"), 1u);
  EXPECT_EQ(service_.requests_for("smugmug.login.withPassword")[0].param("EmailAddress"), kEmail);
  EXPECT_EQ(count_requests("smugmug.logout"), 1u);
  EXPECT_EQ(service_.requests().back().param("method"), "smugmug.logout");
  for (const fake::RecordedRequest& request : service_.requests()) EXPECT_EQ(request.scheme, "https");
}

// With --no-ssl the warning is the only text on standard error, and every request must use the
// plain http port.
TEST_F(CliTest, NoSslWarnsWithTheWindowsTextAndUsesThePlainEndpoint) {
  const CliResult result = run({"albums", "-u", kEmail, "--no-ssl"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err,
            "SSL security will not be used. Beware that your password will be transmitted without "
            "encryption.\n");
  EXPECT_EQ(result.out, lines(window_entries()));
  ASSERT_FALSE(service_.requests().empty());
  for (const fake::RecordedRequest& request : service_.requests()) EXPECT_EQ(request.scheme, "http");
}

}  // namespace
}  // namespace pixhoard::cli_test
