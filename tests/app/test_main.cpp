// The window tests run offscreen, on a screen of 1366x768, in a QApplication
// of their own, with home, settings and standard folders in a temporary
// folder: the real user's settings are never read or written.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/application.h"
#include "recording_modal.h"

RecordingModal& application_modal() {
  static RecordingModal modal;
  return modal;
}

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("pixhoard-app-tests-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "home");
  fs::create_directories(root / "config");
  fs::create_directories(root / "runtime");
  ::chmod((root / "runtime").c_str(), 0700);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "home" / ".local" / "share").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  // A laptop's 1366x768 screen at 1x, on which every window must fit.
  const fs::path screen = root / "screen.json";
  std::ofstream(screen) << R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, )"
                           R"("height": 768, "logicalDpi": 96, "logicalBase": 96, "dpr": 1}]})";
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen.string()).c_str(), 1);

  curl_global_init(CURL_GLOBAL_DEFAULT);
  QStandardPaths::setTestModeEnabled(true);
  const QString settings_dir = QString::fromStdString((root / "config").string());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir);

  Application app(argc, argv, application_modal());
  app.setApplicationName(QStringLiteral("Pixhoard"));
  // Tests close windows on purpose; that must not end the application.
  app.setQuitOnLastWindowClosed(false);

  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  curl_global_cleanup();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return result;
}
