// pixhoard-cli login and logout: the current API's sign-in, made once and
// kept between runs, and forgotten again.

#include <unistd.h>

#include <QProcess>
#include <QString>

#include <atomic>
#include <cstdio>
#include <optional>

#include "cli/account_link.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/service_link.h"

namespace pixhoard::cli {
namespace {

// More than any code needs; the rest of a longer line is read and dropped.
constexpr std::size_t kLongestCode = 64;

ServiceConfig current_api_config(const char* command) {
  const ServiceConfig config = read_service_config();
  if (config.api != ApiVersion::V2) {
    throw usage_error(std::string(command) +
                      " is for the current API (PIXHOARD_API=2); with the 1.1.1 API every run "
                      "logs in with the password");
  }
  return config;
}

// Only where a desktop runs, and never through a shell: the address goes as
// one argument. Failing is fine, as the address is printed too.
void offer_to_browser(const std::string& url) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    return;
  }
  QProcess opener;
  opener.setProgram(QStringLiteral("xdg-open"));
  opener.setArguments({QString::fromStdString(url)});
  // Standard output holds the address alone, for a script to read.
  opener.setStandardInputFile(QProcess::nullDevice());
  opener.setStandardOutputFile(QProcess::nullDevice());
  opener.setStandardErrorFile(QProcess::nullDevice());
  opener.startDetached();
}

// One line from standard input (a terminal or a pipe), without its line
// break; nothing at the end of the input.
std::optional<std::string> read_line() {
  std::string line;
  int c = EOF;
  while ((c = std::getc(stdin)) != EOF && c != '\n') {
    if (line.size() < kLongestCode) line += static_cast<char>(c);
  }
  if (c == EOF && line.empty()) return std::nullopt;
  return line;
}

bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r") == std::string::npos;
}

}  // namespace

int run_login(const CliOptions& options) {
  const ServiceConfig config = current_api_config("login");
  // Ctrl-C keeps its default here: nothing is stored until the last step.
  const std::atomic<bool> never{false};
  AccountLink link(options, config, never);
  const std::string url = link.start_sign_in();
  std::printf("%s\n", url.c_str());
  std::fflush(stdout);
  offer_to_browser(url);
  std::fputs("Open the address above, approve Pixhoard, then type the six-digit code the page "
             "shows: ",
             stderr);
  std::fflush(stderr);
  const std::optional<std::string> code = read_line();
  // A terminal echoed the line's end; piped input or an end of input did not.
  if (!code || !::isatty(STDIN_FILENO)) std::fputc('\n', stderr);
  if (!code || blank(*code)) {
    throw usage_error("no code was typed, so nothing is stored; run 'pixhoard-cli login' again");
  }
  link.finish_sign_in(*code);
  if (!link.store_warning().empty()) {
    std::fprintf(stderr, "pixhoard-cli: %s\n", link.store_warning().c_str());
  }
  std::printf("Signed in: albums and fetch now use this sign-in.\n");
  return kAllDone;
}

int run_logout(const CliOptions& options) {
  const ServiceConfig config = current_api_config("logout");
  const std::atomic<bool> never{false};
  AccountLink link(options, config, never);
  if (!link.sign_out()) {
    std::printf("Not signed in: no sign-in is stored, nothing to forget.\n");
    return kAllDone;
  }
  std::printf(
      "Signed out: the stored sign-in is forgotten. The service keeps the access it granted "
      "until you revoke it in your account's settings.\n");
  return kAllDone;
}

}  // namespace pixhoard::cli
