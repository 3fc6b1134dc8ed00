// The window program's own options print and end it before any window exists:
// they work with no display at all.

#include <gtest/gtest.h>

#include "child_process.h"

using namespace std::chrono_literals;

namespace pixhoard::e2e {
namespace {

struct TextOption {
  const char* option;
  std::string expected;  // a line the program prints
};

class CommandLineTest : public ::testing::TestWithParam<TextOption> {};

TEST_P(CommandLineTest, PrintsAndExitsWithoutADisplay) {
  // Empty values stand for unset ones: were a window made, Qt would fail to
  // reach any display and the program would abort.
  ChildProcess program({PIXHOARD_EXECUTABLE, GetParam().option},
                       {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
  ASSERT_EQ(program.wait_for_exit(20s), 0) << program.output();
  EXPECT_NE(program.output().find(GetParam().expected), std::string::npos) << program.output();
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(TextOption{"--version", std::string("Pixhoard ") + PIXHOARD_VERSION + "\n"},
                      TextOption{"-v", std::string("Pixhoard ") + PIXHOARD_VERSION + "\n"},
                      TextOption{"--help", "  -v, --version"},
                      TextOption{"-h", "PIXHOARD_CA_FILE"},
                      TextOption{"--help-all", "Makes a local copy of your photo albums"}));

}  // namespace
}  // namespace pixhoard::e2e
