// pixhoard-cli: the albums and their images from the command line, for
// unattended backups.

#include <curl/curl.h>
#include <signal.h>

#include <QCoreApplication>
#include <cstdio>

#include "archive/archive_index.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exit_status.h"

namespace {

int run(const pixhoard::cli::CliOptions& options) {
  using pixhoard::cli::Command;
  // Each command returns its own exit status; Help and Version only print and report success.
  switch (options.command) {
    case Command::Help:
      std::fputs(pixhoard::cli::help_text().c_str(), stdout);
      return pixhoard::cli::kAllDone;
    case Command::Version:
      std::printf("pixhoard-cli %s\n", qPrintable(QCoreApplication::applicationVersion()));
      return pixhoard::cli::kAllDone;
    case Command::Albums:
      return pixhoard::cli::run_albums(options);
    case Command::Fetch:
      return pixhoard::cli::run_fetch(options);
    case Command::Login:
      return pixhoard::cli::run_login(options);
    case Command::Logout:
      return pixhoard::cli::run_logout(options);
    case Command::Schedule:
      return pixhoard::cli::run_schedule(options);
    case Command::Status:
      return pixhoard::cli::run_status(options);
    case Command::Verify:
      return pixhoard::cli::run_verify(options);
  }
  // Reached only for a command value outside the enum.
  return pixhoard::cli::kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // A reader that has gone (| head) must not kill us before the logout.
  ::signal(SIGPIPE, SIG_IGN);
  // The application object must exist before arguments() and applicationVersion() are read from
  // it.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("pixhoard-cli"));
  QCoreApplication::setApplicationVersion(QStringLiteral(PIXHOARD_VERSION));

  // Kept when the exception is not one of the kinds caught below, which then ends with this
  // status.
  int status = pixhoard::cli::kSomeFailed;
  try {
    // Parsing runs inside the try, so a bad command line is reported like any other CliError.
    status = run(pixhoard::cli::parse_options(QCoreApplication::arguments()));
  } catch (const pixhoard::cli::CliError& e) {
    std::fprintf(stderr, "pixhoard-cli: %s\n", e.what());
    // Only a usage error adds the hint to the help text.
    if (e.status() == pixhoard::cli::kUsage) {
      std::fputs("Try 'pixhoard-cli --help'.\n", stderr);
    }
    status = e.status();
  } catch (const pixhoard::ArchiveBusy& e) {
    std::fprintf(stderr, "pixhoard-cli: %s\n", e.what());
    status = pixhoard::cli::kFolderInUse;
  } catch (const pixhoard::ArchiveIndexError& e) {
    // Never the usage status: nothing is wrong with the command line.
    std::fprintf(stderr, "pixhoard-cli: %s\n", e.what());
    status = pixhoard::cli::kArchiveUnusable;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pixhoard-cli: %s\n", e.what());
  }
  // Whatever a command printed to standard output is written out before curl's cleanup and the
  // return.
  std::fflush(stdout);
  curl_global_cleanup();
  return status;
}
