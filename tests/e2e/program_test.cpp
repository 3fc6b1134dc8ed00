// The whole program, end to end: the real executable under a private X server,
// driven with real keyboard and mouse events against the fake service.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "fake_service/fake_service.h"
#include "x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace pixhoard::e2e {
namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string image_bytes(int seed, std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 31 + seed * 7) & 0xff);
  return data;
}

bool tree_contains(const fs::path& root, const std::string& needle) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && read_file(entry.path()).find(needle) != std::string::npos) {
      return true;
    }
  }
  return false;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("pixhoard-e2e-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home" / "Documents");
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(ProgramTest, LogsInFetchesTwoAlbumsAndLogsOutOnClose) {
  XDisplay display;
  if (!display.available()) GTEST_SKIP() << display.why_unavailable();

  const std::string email = "e2e@pixhoard.test";
  const std::string password = "s3cret pass&word";
  const std::string api_key = "E2EKEY0123456789abcdefghijklmnop";
  fake::Account account{email, password, api_key, {}};
  account.albums.push_back({"9", "Misc", std::nullopt,
                            {{"901", "901-O.jpg", image_bytes(1, 70'000)},
                             {"902", "902-O.jpg", image_bytes(2, 1'000)}}});
  account.albums.push_back({"42", "Beach - Day 2", std::string("Family"),
                            {{"4201", "4201-O.jpg", image_bytes(3, 250'000)}}});
  account.albums.push_back({"7", "Lisbon", std::string("Travel"),
                            {{"701", "701-O.jpg", image_bytes(4, 5'000)}}});
  fake::FakeService service;
  service.add_account(account);

  const fs::path home = root_ / "home";
  ChildProcess program({PIXHOARD_EXECUTABLE},
                       {{"DISPLAY", display.name()},
                        {"QT_QPA_PLATFORM", "xcb"},
                        {"HOME", home.string()},
                        {"XDG_CONFIG_HOME", (home / ".config").string()},
                        {"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
                        {"QT_LOGGING_RULES", "pixhoard.status.info=true"},
                        {"PIXHOARD_API_HOST", service.host()},
                        {"PIXHOARD_HTTPS_PORT", std::to_string(service.https_port())},
                        {"PIXHOARD_HTTP_PORT", std::to_string(service.http_port())},
                        {"PIXHOARD_CA_FILE", service.ca_file()},
                        {"PIXHOARD_API_KEY", api_key}});

  // On a failure the screen is kept as e2e-failure.png in the test's folder.
  auto shows = [&](const std::string& text, std::chrono::seconds timeout) {
    if (program.wait_for_output(text, timeout)) return true;
    display.screenshot("e2e-failure.png");
    return false;
  };

  unsigned long window = display.wait_for_window("Pixhoard", 30s);
  ASSERT_NE(window, 0u) << program.output();
  display.focus(window);

  // A click into the user name field makes sure it has the focus however long the
  // window took to settle; Tab leads on to the password.
  display.click(window, 16 + 20, 24 + 10);
  display.type(email);
  display.key("Tab");
  display.type(password);
  display.key("alt+l");
  ASSERT_TRUE(shows("Albums listed: 3", 30s)) << program.output();

  // The first line by mouse, the second added with Shift+Down: "() Misc" and "(Family) ...".
  // The list starts below the filter field.
  display.click(window, 173 + 40, 48 + 5);
  display.key("shift+Down");
  display.key("alt+f");
  ASSERT_TRUE(shows("All Albums downloaded", 60s)) << program.output();

  display.request_close(window);
  unsigned long box = display.wait_for_window("Pixhoard", 20s, window);
  ASSERT_NE(box, 0u) << program.output();
  ASSERT_TRUE(shows("Logged out of your smugmug account", 10s)) << program.output();
  display.focus(box);
  display.key("Return");
  ASSERT_EQ(program.wait_for_exit(20s), 0) << program.output();

  const fs::path out = home / "Documents";
  for (const auto& [folder, album] : {std::pair{"() Misc -9", 0}, std::pair{"(Family) Beach - Day 2 -42", 1}}) {
    for (const auto& image : account.albums[album].images) {
      fs::path file = out / folder / image.file_name;
      ASSERT_TRUE(fs::exists(file)) << file;
      EXPECT_EQ(read_file(file), image.data) << file;
    }
  }
  EXPECT_FALSE(fs::exists(out / "(Travel) Lisbon -7"));
  // Nothing else beside the two album folders and the archive index's folder:
  // no temporary files left over.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
  EXPECT_TRUE(fs::exists(out / ".pixhoard" / "index.db"));

  EXPECT_EQ(service.requests_for("smugmug.logout").size(), 1u);

  const std::string settings = read_file(home / ".config" / "Pixhoard" / "Settings.conf");
  EXPECT_NE(settings.find("username=" + email), std::string::npos) << settings;
  EXPECT_NE(settings.find("directory=" + out.string()), std::string::npos) << settings;
  EXPECT_FALSE(tree_contains(home, password));
  EXPECT_EQ(program.output().find(password), std::string::npos);
}

}  // namespace
}  // namespace pixhoard::e2e
