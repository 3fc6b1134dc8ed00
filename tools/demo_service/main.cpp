// pixhoard-demo-service: local fakes of the photo service, its old API and its
// current one, with one sample account of a few albums of drawn JPEG images, for
// trying the program without the real service. Prints the environment the
// program needs for each API and runs until SIGINT or SIGTERM.
#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "demo_accounts.h"
#include "fake_service/fake_service.h"
#include "fake_service_v2/fake_service_v2.h"
#include "sample_albums.h"

namespace fake = pixhoard::fake;
namespace fake_v2 = pixhoard::fake_v2;
namespace demo = pixhoard::demo;

namespace {

// A port of 0 means any free port, and an empty path means that file is not written.
struct Options {
  int https_port = 0;
  int http_port = 0;
  int v2_https_port = 0;
  std::string env_file;
  std::string v2_env_file;
  std::string v2_token_file;
  bool v2_failing_images = false;
};

void usage(std::ostream& out) {
  out << "Usage: pixhoard-demo-service [--https-port N] [--http-port N] [--env-file PATH]\n"
         "                             [--v2-https-port N] [--v2-env-file PATH]\n"
         "                             [--v2-token-file PATH] [--v2-failing-images]\n"
         "  The old API listens on --https-port and --http-port, the current one on\n"
         "  --v2-https-port. Ports default to 0: any free port on 127.0.0.1.\n"
         "  --env-file and --v2-env-file write the printed KEY=VALUE lines for the old\n"
         "  and the current API to PATH as well.\n"
         "  --v2-token-file writes a sign-in the current API accepts to PATH, in the\n"
         "  program's token file format, as if the user had signed in (for screenshots).\n"
         "  --v2-failing-images adds two images the current API cannot deliver: one\n"
         "  without an original, one whose checksum is wrong.\n"
         "  Runs until SIGINT or SIGTERM.\n";
}

// At most five digits keeps the running value within 99999 before the range check. "", "+1", "-1"
// and "65536" are refused, while "0" is accepted.
std::optional<int> parse_port(const std::string& text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return std::nullopt;
  return value;
}

// nullopt after printing the reason: bad arguments end the program.
std::optional<Options> parse_options(int argc, char** argv, int& exit_code) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Help goes to stdout with exit code 0, and the options after it are ignored.
    if (arg == "--help" || arg == "-h") {
      usage(std::cout);
      exit_code = 0;
      return std::nullopt;
    }
    if (arg == "--v2-failing-images") {
      options.v2_failing_images = true;
      continue;
    }
    const bool takes_value = arg == "--https-port" || arg == "--http-port" ||
                             arg == "--v2-https-port" || arg == "--env-file" ||
                             arg == "--v2-env-file" || arg == "--v2-token-file";
    // An unknown option, or a value-taking option given last, ends the program with exit code 2
    // after printing the usage.
    if (!takes_value || i + 1 >= argc) {
      std::cerr << "pixhoard-demo-service: "
                << (takes_value ? "missing value for " : "unknown option ") << arg << "\n";
      usage(std::cerr);
      exit_code = 2;
      return std::nullopt;
    }
    // The ++i consumes the value so the next round does not read it as an option. A value such as
    // "--help" is therefore taken literally.
    const std::string value = argv[++i];
    if (arg == "--env-file" || arg == "--v2-env-file") {
      (arg == "--env-file" ? options.env_file : options.v2_env_file) = value;
      continue;
    }
    if (arg == "--v2-token-file") {
      options.v2_token_file = value;
      continue;
    }
    // Only the three port options get this far, so the final else is --v2-https-port.
    const std::optional<int> port = parse_port(value);
    if (!port) {
      std::cerr << "pixhoard-demo-service: " << arg << " needs a port from 0 to 65535, not \""
                << value << "\"\n";
      exit_code = 2;
      return std::nullopt;
    }
    if (arg == "--https-port") {
      options.https_port = *port;
    } else if (arg == "--http-port") {
      options.http_port = *port;
    } else {
      options.v2_https_port = *port;
    }
  }
  return options;
}

// Quotes a value for a POSIX shell unless it is plainly safe as it is.
std::string shell_value(const std::string& value) {
  // An empty value never counts as safe, so it comes out as '' and stays one visible shell word.
  bool safe = !value.empty();
  for (char c : value) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::string("@%+=:,./_-").find(c) != std::string::npos;
    safe = safe && plain;
  }
  if (safe) return value;
  // Inside single quotes nothing is special except the quote itself, which becomes '\'' (close,
  // escaped quote, reopen). For example, it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : value) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

// Written beside the target and renamed, so a script never reads half a file.
void write_env_file(const std::string& path, const std::string& text) {
  // The temporary file lies in the same directory as the target, so the rename replaces the target
  // in one step. Any existing .tmp file is overwritten.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << text;
    // A failed flush throws before the rename, leaving any earlier target as it was. A failed
    // rename throws filesystem_error, which main reports.
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
  }
  std::filesystem::rename(temporary, path);
}

// The program refuses a token file others may read: made 0600 from the start.
void write_private_file(const std::string& path, const std::string& text) {
  // The mode is given at creation rather than set afterwards, so a newly made file is never
  // briefly open to others; the umask can only remove bits.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  // One write call must take the whole text, and a short write counts as failure. The file is
  // closed before either error is thrown.
  const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) != 0 || !whole) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  int exit_code = 0;
  const std::optional<Options> options = parse_options(argc, argv, exit_code);
  // Help and bad arguments return here, before any service or file is created.
  if (!options) return exit_code;

  // Only the main thread takes these signals: every thread started later
  // inherits the mask, and sigwait below picks them up.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  // SIGHUP is in the set as well, so closing the terminal also ends the wait below.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // Painting text needs a GUI application; it never shows a window.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The application is made outside the try, so it outlives both services and the JPEG drawing
  // done in sample_albums.
  QGuiApplication app(argc, argv);

  // Any exception during setup, while writing files, or while waiting is printed and ends the
  // program with exit code 1. The services are destroyed on leaving the block.
  try {
    const std::vector<demo::SampleAlbum> albums = demo::sample_albums();
    const fake::Account account = demo::old_api_account(albums);
    fake::FakeService service(fake::TestCertificates::get(), options->https_port,
                              options->http_port);
    service.add_account(account);
    fake_v2::FakeServiceV2 service_v2(demo::kDemoAppKey, demo::kDemoAppSecret,
                                      options->v2_https_port);
    fake_v2::Account account_v2 = demo::current_api_account(albums);
    if (options->v2_failing_images) demo::add_failing_images(account_v2);
    service_v2.set_account(account_v2);
    service_v2.set_page_size(100);

    std::ostringstream env;
    env << "PIXHOARD_API_HOST=" << service.host() << "\n"
        << "PIXHOARD_HTTPS_PORT=" << service.https_port() << "\n"
        << "PIXHOARD_HTTP_PORT=" << service.http_port() << "\n"
        << "PIXHOARD_CA_FILE=" << shell_value(service.ca_file()) << "\n"
        << "PIXHOARD_API_KEY=" << account.api_key << "\n"
        << "PIXHOARD_DEMO_EMAIL=" << shell_value(account.email) << "\n"
        << "PIXHOARD_DEMO_PASSWORD=" << shell_value(account.password) << "\n";
    std::ostringstream env_v2;
    // The current API block reuses the old variable names and adds PIXHOARD_API=2, which is why it
    // has a file of its own.
    env_v2 << "PIXHOARD_API=2\n"
           << "PIXHOARD_API_HOST=127.0.0.1\n"
           << "PIXHOARD_HTTPS_PORT=" << service_v2.port() << "\n"
           << "PIXHOARD_CA_FILE=" << shell_value(service_v2.ca_file()) << "\n"
           << "PIXHOARD_API_KEY=" << shell_value(demo::kDemoAppKey) << "\n"
           << "PIXHOARD_API_SECRET=" << shell_value(demo::kDemoAppSecret) << "\n";
    // The files are written before the values are printed, so a script that waits for the printed
    // lines can read the files at once.
    if (!options->env_file.empty()) write_env_file(options->env_file, env.str());
    if (!options->v2_env_file.empty()) write_env_file(options->v2_env_file, env_v2.str());
    if (!options->v2_token_file.empty()) {
      // grant_access yields a token as if the user had approved the app. It is written as
      // key=value lines through the 0600 writer.
      const fake_v2::FakeServiceV2::Token token = service_v2.grant_access();
      write_private_file(options->v2_token_file,
                         std::string("consumer_key=") + demo::kDemoAppKey + "\noauth_token=" +
                             token.token + "\noauth_token_secret=" + token.secret + "\n");
    }
    // Flushing matters because the process then blocks indefinitely; without it, a reader on a
    // pipe could wait for buffered output.
    std::cout << "# The old API (the default):\n"
              << env.str() << "# The current API:\n"
              << env_v2.str() << std::flush;

    int signal_number = 0;
    // The wait ends when one of the three blocked signals arrives. The services are then destroyed
    // as the try block ends, and the exit code is 0.
    sigwait(&stop_signals, &signal_number);
    std::cerr << "pixhoard-demo-service: stopping on signal " << signal_number << "\n";
  } catch (const std::exception& error) {
    std::cerr << "pixhoard-demo-service: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
