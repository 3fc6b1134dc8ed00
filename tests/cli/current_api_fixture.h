#pragma once
// The real pixhoard-cli on the service's current API: the fake of that API
// with one account, a temporary home whose settings folder takes the sign-in
// file (no keyring answers the child: its session bus does not exist), and an
// output folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "cli_process.h"
#include "fake_service_v2/approval_code.h"
#include "fake_service_v2/fake_service_v2.h"
#include "service/v2/token_store.h"

namespace pixhoard::cli_test {

namespace fs = std::filesystem;

class CurrentApiTest : public ::testing::Test {
 protected:
  static constexpr const char* kKey = "cli-app-key";
  static constexpr const char* kSecret = "cli app secret&more";

  CurrentApiTest() : fake_(kKey, kSecret) {}

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pixhoard-cli-v2-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    output_ = root_ / "out";
    fs::create_directories(root_ / "home");
    fs::create_directories(output_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::map<std::string, std::string> env() const {
    const std::string base = fake_.base();
    return {
        {"HOME", (root_ / "home").string()},
        {"XDG_CONFIG_HOME", config_folder().parent_path().string()},
        {"PIXHOARD_API", "2"},
        {"PIXHOARD_API_HOST", "127.0.0.1"},
        {"PIXHOARD_HTTPS_PORT", base.substr(base.rfind(':') + 1)},
        {"PIXHOARD_CA_FILE", fake_.ca_file()},
        {"PIXHOARD_API_KEY", kKey},
        {"PIXHOARD_API_SECRET", kSecret},
        // No keyring can answer, so the sign-in goes to the file every time.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
    };
  }

  CliResult run(const std::vector<std::string>& args) const { return run_cli({args, env()}); }

  // "fetch -o <output> <args...>"
  CliResult fetch(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"fetch", "-o", output_.string()};
    all.insert(all.end(), args.begin(), args.end());
    return run(all);
  }

  fs::path config_folder() const { return root_ / "home" / ".config" / "Pixhoard"; }
  fs::path token_file() const { return config_folder() / "access-token"; }

  // As if the user had signed in: a token the fake accepts, in the file.
  fake_v2::FakeServiceV2::Token sign_in_directly() {
    const fake_v2::FakeServiceV2::Token token = fake_.grant_access();
    v2::FileTokenStore(token_file().string()).save(kKey, {token.token, token.secret});
    return token;
  }

  // The code the approval page shows, read as a browser would read it.
  std::string code_from(const std::string& authorize_url) const {
    return fake_v2::code_on_approval_page(authorize_url, fake_.ca_file());
  }

  fake_v2::FakeServiceV2 fake_;
  fs::path root_;
  fs::path output_;
};

}  // namespace pixhoard::cli_test
