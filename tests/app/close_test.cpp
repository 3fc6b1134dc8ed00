// The close sequence: logout when a session exists, then the settings; and a
// step that keeps failing asks whether to close anyway.

#include <QFileInfo>

#include "window_fixture.h"

namespace app_test {
namespace {

using pixhoard::fake::Account;
using pixhoard::fake::Behaviour;
using pixhoard::fake::fail_reply;
using pixhoard::fake::FakeService;
using pixhoard::fake::ok_reply;

const QString kLoggedOut = QStringLiteral("Logged out of your smugmug account");
const QString kLogoutFailed = QStringLiteral("Could not logout !");
const QString kAskLogout = QStringLiteral("Could not log out. Close Pixhoard anyway?");
const QString kAskSettings = QStringLiteral("Could not save the settings. Close Pixhoard anyway?");
const QString kSettingsError = QStringLiteral("Failed to set data for 'username'");

// While one lives, the settings file's folder would have to be made inside a
// regular file: every write of the settings fails, also for root.
class BlockedSettings {
 public:
  // normal_root_ is two levels above the settings file: for a file at /h/cfg/org/app.conf it is
  // /h/cfg. The destructor restores this as the user-scope path. The constructor then creates an
  // empty regular file under the home folder and makes it the new user-scope root.
  BlockedSettings()
      : normal_root_(QFileInfo(QFileInfo(settings_file()).absolutePath()).absolutePath()),
        blocker_(QDir::homePath() + QStringLiteral("/blocked-settings")) {
    QFile file(blocker_);
    // A failed open is only reported. The constructor still redirects the path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker_);
  }
  // The destructor restores the user-scope path before deleting the blocker file. Later tests in
  // the same process then write their settings under the normal root again.
  ~BlockedSettings() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, normal_root_);
    QFile::remove(blocker_);
  }
  // Copying is deleted so that only one object restores the path and removes the file.
  BlockedSettings(const BlockedSettings&) = delete;
  BlockedSettings& operator=(const BlockedSettings&) = delete;

 private:
  QString normal_root_;
  QString blocker_;
};

// SetUp registers the account before it builds the window's config from the service. It shows the
// window because close_once compares visibility with the close result. It sets a known folder so
// that the tests can check the saved directory.
class CloseTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    service->add_account(account);
    make_window(config_for(*service));
    window->show();
    ui().edt_directory->setText(QStringLiteral("/albums/here"));
  }

  // Requests are cleared after a successful login. The close tests then count only the logout
  // requests that a close sends.
  void log_in() {
    ui().edit_username->setText(QString::fromStdString(account.email));
    ui().edit_password->setText(QString::fromStdString(account.password));
    click_login();
    ASSERT_TRUE(window->session().logged_in());
    service->clear_requests();
  }

  // Closes once; says whether the window went.
  bool close_once() {
    // Dialog calls are cleared first, so each close's dialogs are counted on their own.
    modal.calls.clear();
    const bool closed = window->close();
    // A close that is refused must leave the window shown, and a close that succeeds must hide it.
    EXPECT_EQ(window->isVisible(), !closed);
    return closed;
  }

  std::string session_id() const { return window->session().session_id(); }

  // log_in types this account's email and password, and the fake service accepts them.
  Account account{"someone@example.org", "pw", kApiKey, {{"1", "One", std::nullopt, {}}}};
  // The service is held by pointer so that a test can reset it. After a reset nothing listens, and
  // the fixture must not touch it again.
  std::unique_ptr<FakeService> service = std::make_unique<FakeService>();
};

// With no session, closing sends no request and opens no dialog. The user name is still saved,
// because it has more than four characters.
TEST_F(CloseTest, WithoutALoginNothingIsSentAndNothingShown) {
  ui().edit_username->setText(QStringLiteral("never@example.org"));
  EXPECT_TRUE(close_once());
  EXPECT_TRUE(service->requests().empty());
  EXPECT_TRUE(modal.calls.empty());
  EXPECT_EQ(stored_setting(QStringLiteral("username")).toString(), QStringLiteral("never@example.org"));
}

// The single logout request carries the session id from the login and the API key. Only one dialog
// appears, and both settings are saved afterwards.
TEST_F(CloseTest, AfterALoginItLogsOutThenSaves) {
  log_in();
  const std::string session = session_id();
  EXPECT_TRUE(close_once());
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{kLoggedOut});
  EXPECT_EQ(modal.calls.size(), 1u);
  const auto requests = service->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, "method=smugmug.logout&SessionID=" + session + "&APIKey=" + kApiKey);
  // The session is over: a later close sends no second logout.
  EXPECT_FALSE(window->session().logged_in());
  EXPECT_EQ(stored_setting(QStringLiteral("username")).toString(), QStringLiteral("someone@example.org"));
  EXPECT_EQ(stored_setting(QStringLiteral("directory")).toString(), QStringLiteral("/albums/here"));
  EXPECT_NE(ui().memo_output->toPlainText().indexOf(QStringLiteral("ok")), -1);
}

// A reply that arrives but reports an error counts as answered. The close goes on and the settings
// are saved. The reply's text reaches the output memo.
TEST_F(CloseTest, AFailedLogoutReplyShowsItsMessageAndTheCloseGoesOn) {
  log_in();
  Behaviour failed;
  failed.body = fail_reply(3, "invalid session");
  service->on_method("smugmug.logout", failed);
  EXPECT_TRUE(close_once());
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{kLogoutFailed});
  EXPECT_EQ(modal.calls.size(), 1u);
  EXPECT_TRUE(stored_setting(QStringLiteral("username")).isValid());
  EXPECT_NE(ui().memo_output->toPlainText().indexOf(QStringLiteral("invalid session")), -1);
}

// Both methods get stub replies so that the login completes with the session id "abc". Its three
// characters are too short to count as a session, so closing sends no logout and shows nothing.
TEST_F(CloseTest, ASessionIdOfThreeCharactersIsNoSession) {
  Behaviour login;
  login.body = ok_reply("<Login><SessionID>abc</SessionID></Login>");
  service->on_method("smugmug.login.withPassword", login);
  Behaviour albums;
  albums.body = ok_reply("<Albums/>");
  service->on_method("smugmug.albums.get", albums);
  ui().edit_username->setText(QString::fromStdString(account.email));
  click_login();
  ASSERT_EQ(session_id(), "abc");
  service->clear_requests();
  EXPECT_TRUE(close_once());
  EXPECT_TRUE(service->requests().empty());
  EXPECT_TRUE(modal.calls.empty());
}

// With times set to 1, only the first logout gets the 500 reply. The error names the status, the
// close is refused and nothing is saved. The next close then logs out normally without asking.
TEST_F(CloseTest, AnHttpFailureKeepsTheWindowOpenSavesNothingAndTheNextCloseRetries) {
  log_in();
  Behaviour broken;
  broken.status = 500;
  broken.body = "down";
  broken.times = 1;
  service->on_method("smugmug.logout", broken);
  EXPECT_FALSE(close_once());
  const auto errors = modal.texts("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("500"))) << errors[0].toStdString();
  EXPECT_EQ(modal.calls.size(), 1u);
  EXPECT_FALSE(stored_setting(QStringLiteral("username")).isValid());

  // The retry succeeds: no question, the close goes through.
  EXPECT_TRUE(close_once());
  // Two requests are expected: the failed one and the retry.
  EXPECT_EQ(service->requests_for("smugmug.logout").size(), 2u);
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{kLoggedOut});
  EXPECT_EQ(modal.calls.size(), 1u);
  EXPECT_EQ(stored_setting(QStringLiteral("username")).toString(), QStringLiteral("someone@example.org"));
}

// The ways a logout can keep failing at every close.
enum class LogoutFault { ServiceGone, Status500 };

// The fixture runs the repeated-failure case twice: once with the service gone (refused
// connections) and once with a 500 reply on every logout.
class LogoutKeepsFailing : public CloseTest, public ::testing::WithParamInterface<LogoutFault> {
 protected:
  void break_logout() {
    if (GetParam() == LogoutFault::ServiceGone) {
      // Nothing listens on its ports any more: every connection is refused.
      service.reset();
      return;
    }
    // No times is set here, unlike the one-shot cases. The test expects every logout attempt
    // across the three closes to fail.
    Behaviour broken;
    broken.status = 500;
    broken.body = "down";
    service->on_method("smugmug.logout", broken);
  }
};

// The first failure is only shown as an error. Each later close asks instead. No keeps the window
// and saves nothing, while Yes closes and then saves both settings.
TEST_P(LogoutKeepsFailing, TheSecondCloseAsksNoKeepsTheWindowAndYesClosesAndSaves) {
  log_in();
  break_logout();

  // First close: the error as before; nothing saved.
  EXPECT_FALSE(close_once());
  ASSERT_EQ(modal.texts("error").size(), 1u);
  EXPECT_EQ(modal.calls.size(), 1u);
  EXPECT_FALSE(stored_setting(QStringLiteral("username")).isValid());

  // Second close: the question; No keeps the window, still nothing saved.
  modal.confirm_answers = {false};
  EXPECT_FALSE(close_once());
  EXPECT_EQ(modal.texts("confirm"), std::vector<QString>{kAskLogout});
  EXPECT_EQ(modal.calls.size(), 1u);
  EXPECT_FALSE(stored_setting(QStringLiteral("username")).isValid());

  // Third close asks again; Yes closes, and the settings are saved.
  modal.confirm_answers = {true};
  EXPECT_TRUE(close_once());
  EXPECT_EQ(modal.texts("confirm"), std::vector<QString>{kAskLogout});
  EXPECT_EQ(modal.calls.size(), 1u);
  EXPECT_EQ(stored_setting(QStringLiteral("username")).toString(), QStringLiteral("someone@example.org"));
  EXPECT_EQ(stored_setting(QStringLiteral("directory")).toString(), QStringLiteral("/albums/here"));
  // The count is checked only when the service still exists. Three requests means one logout
  // attempt per close.
  if (service) {
    EXPECT_EQ(service->requests_for("smugmug.logout").size(), 3u);
  }
}

// The name generator turns each parameter into a readable suffix for the test name.
INSTANTIATE_TEST_SUITE_P(Faults, LogoutKeepsFailing,
                         ::testing::Values(LogoutFault::ServiceGone, LogoutFault::Status500),
                         [](const auto& info) {
                           return info.param == LogoutFault::ServiceGone ? "ServiceGone"
                                                                         : "Status500";
                         });

// The cases show that a user name shorter than five characters saves neither setting. Five
// characters saves both, even with an empty folder.
TEST_F(CloseTest, AUserNameOfFourCharactersSavesNothingFiveSavesBoth) {
  const struct {
    const char* user;
    const char* folder;
    bool saved;
  } cases[] = {
      {"", "/albums/here", false},
      {"abcd", "/albums/here", false},
      {"abcde", "", true},
      {"abcde", "/albums/here", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " | " + c.folder);
    // The settings are cleared before each case so that a value cannot carry over from the
    // previous case.
    clear_settings();
    ui().edit_username->setText(QString::fromUtf8(c.user));
    ui().edt_directory->setText(QString::fromUtf8(c.folder));
    EXPECT_TRUE(close_once());
    const QVariant user = stored_setting(QStringLiteral("username"));
    const QVariant directory = stored_setting(QStringLiteral("directory"));
    EXPECT_EQ(user.isValid(), c.saved);
    EXPECT_EQ(directory.isValid(), c.saved);
    if (c.saved) {
      EXPECT_EQ(user.toString(), QString::fromUtf8(c.user));
      EXPECT_EQ(directory.toString(), QString::fromUtf8(c.folder));
    }
    // The successful close hid the window. Showing it again lets the next close_once check
    // visibility.
    window->show();
  }
}

TEST_F(CloseTest, SettingsThatCannotBeWrittenAskAtTheSecondClose) {
  ui().edit_username->setText(QStringLiteral("someone@example.org"));
  // The name is set before the block, so the close has something to save. The settings stay
  // blocked until the test ends.
  BlockedSettings blocked;

  // A settings failure follows the same rule as the logout: an error first, then a question at
  // each later close.
  EXPECT_FALSE(close_once());
  EXPECT_EQ(modal.texts("error"), std::vector<QString>{kSettingsError});
  EXPECT_EQ(modal.calls.size(), 1u);

  modal.confirm_answers = {false};
  EXPECT_FALSE(close_once());
  EXPECT_EQ(modal.texts("confirm"), std::vector<QString>{kAskSettings});
  EXPECT_EQ(modal.calls.size(), 1u);

  modal.confirm_answers = {true};
  EXPECT_TRUE(close_once());
  EXPECT_EQ(modal.texts("confirm"), std::vector<QString>{kAskSettings});
  EXPECT_EQ(modal.calls.size(), 1u);
}

// The logout fails once, so the second close logs out and only then meets the blocked settings.
// That first settings failure is shown as an error, not as a question.
TEST_F(CloseTest, SettingsThatFailAfterAFailedLogoutAreShownFirstAsTheirOwnError) {
  log_in();
  Behaviour broken;
  broken.status = 500;
  broken.times = 1;
  service->on_method("smugmug.logout", broken);
  BlockedSettings blocked;

  // The logout fails, then succeeds; the settings then fail for the first time.
  EXPECT_FALSE(close_once());
  EXPECT_EQ(modal.texts("error").size(), 1u);
  EXPECT_FALSE(close_once());
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{kLoggedOut});
  EXPECT_EQ(modal.texts("error"), std::vector<QString>{kSettingsError});
  EXPECT_TRUE(modal.texts("confirm").empty());
  // Nothing more to log out: the next close only asks about the settings.
  modal.confirm_answers = {true};
  // The session ended on the second close, so no third logout is sent. Only the settings question
  // appears.
  EXPECT_TRUE(close_once());
  EXPECT_EQ(modal.texts("confirm"), std::vector<QString>{kAskSettings});
  EXPECT_EQ(modal.calls.size(), 1u);
  EXPECT_EQ(service->requests_for("smugmug.logout").size(), 2u);
}

// The logout can never reach the service, and the settings cannot be written, so both steps keep
// failing.
TEST_F(CloseTest, OfflineWithUnwritableSettingsOneYesForTheLogoutStillAsksAboutTheSettings) {
  log_in();
  ui().edit_username->setText(QString::fromStdString(account.email));
  service.reset();
  BlockedSettings blocked;

  EXPECT_FALSE(close_once());
  EXPECT_EQ(modal.texts("error").size(), 1u);
  EXPECT_EQ(modal.calls.size(), 1u);

  // Yes to the logout question; the settings then fail: the user has chosen to
  // go, so they ask at once rather than keep the window for another round.
  modal.confirm_answers = {true, false};
  EXPECT_FALSE(close_once());
  EXPECT_EQ(modal.texts("confirm"), (std::vector<QString>{kAskLogout, kAskSettings}));
  EXPECT_EQ(modal.calls.size(), 2u);

  // Two true answers are needed because the close asks both questions again. Only after both are
  // answered Yes does the window close.
  modal.confirm_answers = {true, true};
  EXPECT_TRUE(close_once());
  EXPECT_EQ(modal.texts("confirm"), (std::vector<QString>{kAskLogout, kAskSettings}));
  EXPECT_EQ(modal.calls.size(), 2u);
}

}  // namespace
}  // namespace app_test
