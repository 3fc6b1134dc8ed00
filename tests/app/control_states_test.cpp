// The idle and busy states: exactly seven controls change, nothing else does.

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>

#include "window_fixture.h"

namespace app_test {
namespace {

// The seven controls with their enabled flag in the idle state; busy is the opposite.
const std::vector<std::pair<const char*, bool>> kStateControls = {
    {"btn_cancel", false}, {"lst_albums", true}, {"btn_login", true},     {"btn_fetch", true},
    {"btn_directory", true}, {"check_ssl", true}, {"check_overwrite", true}};

// Controls that stay enabled in both states.
const std::vector<const char*> kAlwaysEnabled = {
    "edit_username", "edit_password", "edt_directory", "btn_about",   "group_status",
    "group_proxy",     "edt_proxy_host",   "edt_proxy_port",     "edt_proxy_user", "edt_proxy_password",
    "btn_clear_proxy",       "btn_setproxy",  "pb_album",   "pb_transfer", "edit_filter"};

class ControlStatesTest : public WindowTest {
 protected:
  QWidget* control(const char* name) {
    auto* widget = window->findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  void expect_state(bool busy) {
    for (const auto& [name, idle_enabled] : kStateControls) {
      EXPECT_EQ(control(name)->isEnabled(), busy ? !idle_enabled : idle_enabled)
          << name << (busy ? " busy" : " idle");
    }
    for (const char* name : kAlwaysEnabled) EXPECT_TRUE(control(name)->isEnabled()) << name;
  }
};

TEST_F(ControlStatesTest, IdleAfterConstructionBusyThenIdleAgain) {
  make_window();
  expect_state(false);
  window->set_busy_controls();
  expect_state(true);
  window->set_idle_controls();
  expect_state(false);
}

}  // namespace
}  // namespace app_test
