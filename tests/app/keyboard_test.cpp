// Access keys and Escape in the main window.

#include <QSignalSpy>
#include <QToolButton>

#include "app/backup_overview.h"
#include "window_fixture.h"

namespace app_test {
namespace {

class KeyboardTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    make_window();
    show_active();
    ui().edit_username->setFocus();
  }
};

struct AccessKeyCase {
  Qt::Key key;
  const char* button;
  bool busy;
};

void PrintTo(const AccessKeyCase& c, std::ostream* os) {
  *os << c.button << (c.busy ? " while busy" : " while idle");
}

class AccessKeyTest : public KeyboardTest, public ::testing::WithParamInterface<AccessKeyCase> {};

TEST_P(AccessKeyTest, AltAndTheLetterPressesTheButton) {
  const AccessKeyCase& c = GetParam();
  if (c.busy) window->set_busy_controls();
  auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(c.button));
  ASSERT_NE(button, nullptr);
  // Pressing stays away from handlers that would send requests or open windows.
  const QSignalSpy pressed(button, &QAbstractButton::pressed);
  QObject::disconnect(button, &QAbstractButton::clicked, window.get(), nullptr);
  QTest::keyClick(ui().edit_username, c.key, Qt::AltModifier);
  EXPECT_EQ(pressed.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, AccessKeyTest,
                         ::testing::Values(AccessKeyCase{Qt::Key_L, "btn_login", false},
                                           AccessKeyCase{Qt::Key_F, "btn_fetch", false},
                                           AccessKeyCase{Qt::Key_B, "btn_about", false},
                                           AccessKeyCase{Qt::Key_B, "btn_about", true},
                                           AccessKeyCase{Qt::Key_C, "btn_directory", false},
                                           AccessKeyCase{Qt::Key_C, "btn_cancel", true},
                                           AccessKeyCase{Qt::Key_O, "btn_overview", false},
                                           AccessKeyCase{Qt::Key_O, "btn_overview", true}));

// The way to the backup overview is a picture alone: it says in words what it
// opens, to the eye (a tooltip naming its key) and to a screen reader.
TEST_F(KeyboardTest, TheOverviewButtonIsNamedAndOpensTheOverview) {
  EXPECT_EQ(ui().btn_overview->accessibleName(), QStringLiteral("Backup overview"));
  EXPECT_TRUE(ui().btn_overview->toolTip().startsWith(QStringLiteral("Backup overview (Alt+O)")));
  EXPECT_EQ(ui().btn_overview->toolButtonStyle(), Qt::ToolButtonIconOnly);
  QTest::keyClick(ui().edit_username, Qt::Key_O, Qt::AltModifier);
  ASSERT_TRUE(wait_until([&] { return window->overview() != nullptr && window->overview()->isVisible(); }));
}

TEST_F(KeyboardTest, AltCOpensTheFolderChooserWhenIdle) {
  modal.directory_answers.push_back(std::nullopt);
  const QSignalSpy cancel(ui().btn_cancel, &QPushButton::clicked);
  QTest::keyClick(ui().edit_username, Qt::Key_C, Qt::AltModifier);
  // An access key presses the button visibly; the click follows shortly after.
  EXPECT_TRUE(wait_until([&] { return !modal.texts("choose_directory").empty(); }));
  EXPECT_EQ(modal.texts("choose_directory").size(), 1u);
  EXPECT_EQ(cancel.count(), 0);
}

TEST_F(KeyboardTest, AltCCancelsTheDownloadWhenBusy) {
  window->set_busy_controls();
  const QSignalSpy cancel(ui().btn_cancel, &QPushButton::clicked);
  QTest::keyClick(ui().edit_username, Qt::Key_C, Qt::AltModifier);
  EXPECT_TRUE(wait_until([&] { return cancel.count() == 1; }));
  EXPECT_TRUE(modal.texts("choose_directory").empty());
}

// Enter presses no button, but in the password field, where it presses Login.
TEST_F(KeyboardTest, EnterPressesLoginFromThePasswordFieldAndNoOtherButton) {
  // Pressing stays away from the handler that would send requests.
  QObject::disconnect(ui().btn_login, &QPushButton::clicked, window.get(), nullptr);
  std::vector<std::pair<QPushButton*, std::unique_ptr<QSignalSpy>>> spies;
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    spies.emplace_back(button, std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
  }
  QTest::keyClick(ui().edit_username, Qt::Key_Return);
  for (const auto& [button, spy] : spies) EXPECT_EQ(spy->count(), 0) << button->objectName().toStdString();
  QTest::keyClick(ui().edit_password, Qt::Key_Enter);
  for (const auto& [button, spy] : spies) {
    EXPECT_EQ(spy->count(), button == ui().btn_login ? 1 : 0) << button->objectName().toStdString();
  }
  EXPECT_TRUE(modal.calls.empty());
}

class EscapeTest : public KeyboardTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EscapeTest, EscapeCancelsTheProxyInEitherState) {
  if (GetParam()) window->set_busy_controls();
  probe().http_client().set_proxy_settings({"proxy.invalid", 3128, "user", "pass"});
  ui().edt_proxy_host->setText(QStringLiteral("proxy.invalid"));
  // With a modifier, Escape is not the cancel key.
  QTest::keyClick(ui().edit_username, Qt::Key_Escape, Qt::ShiftModifier);
  QTest::keyClick(ui().edit_username, Qt::Key_Escape, Qt::ControlModifier);
  EXPECT_EQ(probe().http_client().proxy_settings().host, "proxy.invalid");
  QTest::keyClick(ui().edit_username, Qt::Key_Escape);
  const pixhoard::ProxySettings params = probe().http_client().proxy_settings();
  EXPECT_EQ(params.host, "");
  EXPECT_EQ(params.port, 0);
  EXPECT_EQ(params.user, "");
  EXPECT_EQ(params.password, "");
  // The edits keep their texts.
  EXPECT_EQ(ui().edt_proxy_host->text(), QStringLiteral("proxy.invalid"));
  EXPECT_TRUE(modal.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(States, EscapeTest, ::testing::Values(false, true));

}  // namespace
}  // namespace app_test
