#pragma once
// What the window tests share: clean settings per test, a service configuration
// that points at the local fake, and a main window to drive.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QSettings>
#include <QTest>
#include <chrono>
#include <memory>

#include "app/main_window.h"
#include "window_probe.h"
#include "fake_service/fake_endpoint.h"
#include "fake_service/fake_service.h"
#include "recording_modal.h"
#include "service/service_config.h"
#include "forms.h"

namespace app_test {

// Serves events until `done` holds or `timeout` passes; says whether it held.
template <typename Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.hasExpired(timeout.count())) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

inline QString settings_file() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Pixhoard"),
                   QStringLiteral("Settings"))
      .fileName();
}

inline void clear_settings() { QFile::remove(settings_file()); }

// A fresh reader each time: what is on disk now, not what a cache holds.
inline QVariant stored_setting(const QString& name) {
  QSettings settings(settings_file(), QSettings::IniFormat);
  return settings.value(name);
}

inline void store_setting(const QString& name, const QVariant& value) {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Pixhoard"),
                     QStringLiteral("Settings"));
  settings.setValue(name, value);
  settings.sync();
}

inline const std::string kApiKey = "APPTESTKEY0123456789abcdefghijkl";

inline pixhoard::ServiceConfig config_for(const pixhoard::fake::FakeService& service) {
  pixhoard::ServiceConfig config = pixhoard::fake::endpoint_config(service);
  config.api_key = kApiKey;
  config.limits.connect = std::chrono::milliseconds(5'000);
  config.limits.stall = std::chrono::milliseconds(10'000);
  return config;
}

// A configuration for tests that send nothing: any request would go to a
// closed loopback port, never off the machine.
inline pixhoard::ServiceConfig offline_config() {
  pixhoard::ServiceConfig config;
  config.api_host = "127.0.0.1";
  config.https_port = 9;
  config.http_port = 9;
  config.api_key = kApiKey;
  config.limits.connect = std::chrono::milliseconds(2'000);
  config.limits.stall = std::chrono::milliseconds(2'000);
  return config;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_settings();
    application_modal().calls.clear();
  }
  void TearDown() override {
    window.reset();
    clear_settings();
    EXPECT_TRUE(application_modal().calls.empty()) << "an error reached the application object";
  }

  void make_window(const pixhoard::ServiceConfig& config = offline_config()) {
    window = std::make_unique<MainWindow>(config, modal);
  }

  // Shows the window and makes it the active one, as keyboard tests need.
  void show_active() {
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 5'000));
  }

  // Login reads on a thread of its own: serves the window until the sign-in
  // and the album list have ended, as a user would wait for them.
  void finish_login() {
    ASSERT_TRUE(wait_until([this] { return !probe().listing(); }, std::chrono::seconds(60)))
        << "the sign-in and album list did not end";
  }
  void click_login() {
    ui().btn_login->click();
    finish_login();
  }

  const Ui::MainWindow& ui() const { return window->form(); }
  WindowProbe probe() const { return WindowProbe(*window); }

  RecordingModal modal;
  std::unique_ptr<MainWindow> window;
};

}  // namespace app_test
