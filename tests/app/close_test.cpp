// The close sequence: logout when a session exists, then the settings.

#include <QFileInfo>

#include "window_fixture.h"

namespace app_test {
namespace {

using pixhoard::fake::Account;
using pixhoard::fake::Behaviour;
using pixhoard::fake::fail_reply;

const QString kLoggedOut = QStringLiteral("Logged out of your smugmug account");
const QString kLogoutFailed = QStringLiteral("Could not logout !");

class CloseTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    service.add_account(account);
    make_window(config_for(service));
    window->show();
    ui().edt_directory->setText(QStringLiteral("/albums/here"));
  }

  void log_in() {
    ui().edit_username->setText(QString::fromStdString(account.email));
    ui().edit_password->setText(QString::fromStdString(account.password));
    ui().btn_login->click();
    ASSERT_GT(window->session_id.size(), 3u);
    service.clear_requests();
  }

  Account account{"someone@example.org", "pw", kApiKey, {{"1", "One", std::nullopt, {}}}};
  pixhoard::fake::FakeService service;
};

TEST_F(CloseTest, WithoutALoginNothingIsSentAndNothingShown) {
  ui().edit_username->setText(QStringLiteral("never@example.org"));
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(service.requests().empty());
  EXPECT_TRUE(modal.calls.empty());
  EXPECT_EQ(stored_setting(QStringLiteral("username")).toString(), QStringLiteral("never@example.org"));
}

TEST_F(CloseTest, AfterALoginItLogsOutThenSaves) {
  log_in();
  const std::string session = window->session_id;
  EXPECT_TRUE(window->close());
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{kLoggedOut});
  EXPECT_EQ(modal.calls.size(), 1u);
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, "method=smugmug.logout&SessionID=" + session + "&APIKey=" + kApiKey);
  EXPECT_EQ(window->session_id, session);
  EXPECT_EQ(stored_setting(QStringLiteral("username")).toString(), QStringLiteral("someone@example.org"));
  EXPECT_EQ(stored_setting(QStringLiteral("directory")).toString(), QStringLiteral("/albums/here"));
  EXPECT_NE(window->ui->memo_output->toPlainText().indexOf(QStringLiteral("ok")), -1);
}

TEST_F(CloseTest, AFailedLogoutReplyShowsItsMessageAndTheCloseGoesOn) {
  log_in();
  Behaviour failed;
  failed.body = fail_reply(3, "invalid session");
  service.on_method("smugmug.logout", failed);
  EXPECT_TRUE(window->close());
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{kLogoutFailed});
  EXPECT_EQ(modal.calls.size(), 1u);
  EXPECT_TRUE(stored_setting(QStringLiteral("username")).isValid());
}

TEST_F(CloseTest, ASessionIdOfThreeCharactersIsNoSession) {
  window->session_id = "abc";
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(service.requests().empty());
  EXPECT_TRUE(modal.calls.empty());
}

TEST_F(CloseTest, AnHttpFailureKeepsTheWindowOpenSavesNothingAndTheNextCloseRetries) {
  log_in();
  Behaviour broken;
  broken.status = 500;
  broken.body = "down";
  broken.times = 1;
  service.on_method("smugmug.logout", broken);
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  const auto errors = modal.texts("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("500"))) << errors[0].toStdString();
  EXPECT_TRUE(modal.texts("message").empty());
  EXPECT_FALSE(stored_setting(QStringLiteral("username")).isValid());

  modal.calls.clear();
  EXPECT_TRUE(window->close());
  EXPECT_EQ(service.requests_for("smugmug.logout").size(), 2u);
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{kLoggedOut});
  EXPECT_EQ(stored_setting(QStringLiteral("username")).toString(), QStringLiteral("someone@example.org"));
}

TEST_F(CloseTest, ANetworkFailureDuringLogoutKeepsTheWindowOpen) {
  log_in();
  // The service is gone: the connection is refused.
  window->base_url = "https://127.0.0.1:9/hack/rest/1.1.1/?";
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(modal.texts("error").size(), 1u);
  EXPECT_FALSE(stored_setting(QStringLiteral("username")).isValid());
}

TEST_F(CloseTest, AUserNameOfFourCharactersSavesNothingFiveSavesBoth) {
  for (const auto& [name, saved] : std::vector<std::pair<QString, bool>>{
           {QStringLiteral("abcd"), false}, {QStringLiteral("abcde"), true}}) {
    clear_settings();
    ui().edit_username->setText(name);
    ui().edt_directory->setText(QString());
    EXPECT_TRUE(window->close());
    EXPECT_EQ(stored_setting(QStringLiteral("username")).isValid(), saved) << name.toStdString();
    EXPECT_EQ(stored_setting(QStringLiteral("directory")).isValid(), saved) << name.toStdString();
    window->show();
  }
}

TEST_F(CloseTest, ASettingsStoreThatFailsKeepsTheWindowOpen) {
  ui().edit_username->setText(QStringLiteral("someone@example.org"));
  const QString normal_root = QFileInfo(QFileInfo(settings_file()).absolutePath()).absolutePath();
  const QString blocker = QDir::homePath() + QStringLiteral("/blocked-settings");
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker);
  const bool closed = window->close();
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, normal_root);
  QFile::remove(blocker);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(modal.texts("error"), std::vector<QString>{QStringLiteral("Failed to set data for 'username'")});
}

}  // namespace
}  // namespace app_test
