// Login and the album list, against the local fake service through the real window.

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "service/rest/replies.h"
#include "window_fixture.h"

namespace app_test {
namespace {

using pixhoard::fake::Account;
using pixhoard::fake::Album;
using pixhoard::fake::Behaviour;
using pixhoard::fake::fail_reply;
using pixhoard::fake::ok_reply;

// The exact texts the window passes to the "message" modal on a failed login and on a failed album
// list.
const QString kLoginFailed = QStringLiteral("Could not login. Please try again with different credentials.");
const QString kAlbumsFailed = QStringLiteral("Failure response from smugmug fetching albumlist.");

// Makes a behaviour that replaces a method's reply with this body and HTTP status (200 unless
// given).
Behaviour reply_with(std::string body, int status = 200) {
  Behaviour behaviour;
  behaviour.status = status;
  behaviour.body = std::move(body);
  return behaviour;
}

class LoginTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The service lists the albums in an order that is not the sorted one.
    account.albums = {{"9", "Misc", std::nullopt, {}},
                      {"42", "Beach - Day 2", std::string("Family"), {}},
                      {"7", "Lisbon", std::string("Travel"), {}},
                      {"12", "Summer 2006", std::string("Travel"), {}}};
    service.add_account(account);
    other.albums = {{"100", "Other", std::string("Elsewhere"), {}}};
    service.add_account(other);
    // The window is made only after both accounts exist, with a config pointing at this fake
    // service.
    make_window(config_for(service));
  }

  // Without a password the account's own is used; passing one, such as "wrong", makes the login
  // fail.
  void login_as(const Account& who, const char* password = nullptr) {
    ui().edit_username->setText(QString::fromStdString(who.email));
    ui().edit_password->setText(password ? QString::fromUtf8(password) : QString::fromStdString(who.password));
    click_login();
  }

  // The list's item texts in display order, which is the sorted order since sorting is enabled.
  QStringList lines() const {
    QStringList out;
    for (int i = 0; i < ui().lst_albums->count(); ++i) out << ui().lst_albums->item(i)->text();
    return out;
  }

  std::string memo() const { return ui().memo_output->toPlainText().toStdString(); }

  // The password holds a space and &=#+% so the tests can check it is encoded in the query and
  // decoded intact by the fake.
  Account account{"someone@example.org", "pass word&=#+%", kApiKey, {}};
  Account other{"other@example.org", "other-secret", kApiKey, {}};
  pixhoard::fake::FakeService service;
};

TEST_F(LoginTest, LinesAreSortedWhileAlbumIdsKeepTheReplyOrder) {
  login_as(account);
  EXPECT_TRUE(modal.calls.empty());
  // Lines read "(category) title -id" and sort as text, so "() Misc -9" comes first; the ids keep
  // the reply's order 9, 42, 7, 12.
  EXPECT_EQ(lines(), (QStringList{QStringLiteral("() Misc -9"), QStringLiteral("(Family) Beach - Day 2 -42"),
                                  QStringLiteral("(Travel) Lisbon -7"),
                                  QStringLiteral("(Travel) Summer 2006 -12")}));
  EXPECT_EQ(probe().album_ids(), (std::vector<std::string>{"9", "42", "7", "12"}));
  // Every line's id, parsed back with album_id_from_entry, must be one of the stored ids, so the
  // sorted lines still map to the right albums.
  for (const QString& line : lines()) {
    const std::string id = pixhoard::album_id_from_entry(line.toStdString());
    EXPECT_NE(std::find(probe().album_ids().begin(), probe().album_ids().end(), id), probe().album_ids().end()) << id;
  }
  EXPECT_FALSE(window->session().session_id().empty());

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].param("method"), "smugmug.login.withPassword");
  EXPECT_EQ(requests[0].param("EmailAddress"), account.email);
  EXPECT_EQ(requests[0].param("Password"), account.password);
  EXPECT_EQ(requests[0].param("APIKey"), kApiKey);
  // rfind with position 0 is a prefix test: the query must begin with the method and then
  // EmailAddress, in that order.
  EXPECT_EQ(requests[0].query.rfind("method=smugmug.login.withPassword&EmailAddress=", 0), 0u);
  EXPECT_EQ(requests[1].query, "method=smugmug.albums.get&APIKey=" + kApiKey + "&SessionID=" + window->session().session_id());
  // The memo holds the last reply: the album list.
  EXPECT_NE(memo().find("Beach - Day 2"), std::string::npos);
}

TEST_F(LoginTest, TitlesFromOutsideAreTakenAsTheyAre) {
  Account odd{"odd@example.org", "pw", kApiKey, {}};
  // The titles and categories hold "/", "..", UTF-8, "&" and "<>", a lone "-" and an empty title.
  // Sorting by character code puts "(-)" before "(..)", "(No title)" and "(Tom". The empty title
  // leaves two spaces before "-4".
  odd.albums = {{"1", "a/b", std::string(".."), {}},
                {"2", "Caf\xC3\xA9 \xE2\x98\x95", std::string("Tom & Jerry <3>"), {}},
                {"3", "-", std::string("-"), {}},
                {"4", "", std::string("No title"), {}}};
  service.add_account(odd);
  login_as(odd);
  EXPECT_EQ(lines(), (QStringList{QStringLiteral("(-) - -3"), QStringLiteral("(..) a/b -1"),
                                  QStringLiteral("(No title)  -4"),
                                  QString::fromUtf8("(Tom & Jerry <3>) Caf\xC3\xA9 \xE2\x98\x95 -2")}));
  // Parsing still finds the id when the title is itself "-": "(-) - -3" yields "3".
  for (const QString& line : lines()) {
    const std::string id = pixhoard::album_id_from_entry(line.toStdString());
    EXPECT_TRUE(id == "1" || id == "2" || id == "3" || id == "4") << id;
  }
}

TEST_F(LoginTest, AnAccountWithoutAlbumsGivesAnEmptyListAndNoMessage) {
  Account empty{"empty@example.org", "pw", kApiKey, {}};
  service.add_account(empty);
  // A login with albums followed by one without must leave the list and the ids empty, not the
  // first account's.
  login_as(account);
  login_as(empty);
  EXPECT_TRUE(lines().isEmpty());
  EXPECT_TRUE(probe().album_ids().empty());
  EXPECT_TRUE(modal.calls.empty());
}

TEST_F(LoginTest, BadCredentialsChangeNothingButTheMemo) {
  login_as(account, "wrong");
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{kLoginFailed});
  EXPECT_EQ(modal.calls.size(), 1u);
  EXPECT_TRUE(window->session().session_id().empty());
  EXPECT_TRUE(lines().isEmpty());
  // Only the login request is sent; no album list is asked for, and the memo holds the failed
  // reply's XML.
  EXPECT_EQ(service.requests().size(), 1u);
  EXPECT_NE(memo().find("rsp"), std::string::npos);
}

TEST_F(LoginTest, ASecondFailedLoginKeepsTheFirstSessionsList) {
  login_as(account);
  const std::string session = window->session().session_id();
  const QStringList first_lines = lines();
  login_as(other, "wrong");
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{kLoginFailed});
  // The failed second login leaves the first session id, its lines and its four ids in place.
  EXPECT_EQ(window->session().session_id(), session);
  EXPECT_EQ(lines(), first_lines);
  EXPECT_EQ(probe().album_ids().size(), 4u);
}

TEST_F(LoginTest, ASecondSuccessfulLoginReplacesSessionAndList) {
  login_as(account);
  const std::string session = window->session().session_id();
  login_as(other);
  EXPECT_NE(window->session().session_id(), session);
  EXPECT_EQ(lines(), QStringList{QStringLiteral("(Elsewhere) Other -100")});
  EXPECT_EQ(probe().album_ids(), std::vector<std::string>{"100"});
  // The earlier session was not logged out.
  EXPECT_TRUE(service.requests_for("smugmug.logout").empty());
}

TEST_F(LoginTest, AnAlbumListFailureKeepsTheSessionAndEmptiesTheList) {
  login_as(account);
  // From here the album list fails with error 15. The second login succeeds, so a session is kept
  // and the list is emptied, with the failure text shown once.
  service.on_method("smugmug.albums.get", reply_with(fail_reply(15, "Empty set")));
  login_as(account);
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{kAlbumsFailed});
  EXPECT_FALSE(window->session().session_id().empty());
  // The failing album request carried the session the window now holds.
  EXPECT_EQ(service.requests_for("smugmug.albums.get").back().param("SessionID"), window->session().session_id());
  EXPECT_TRUE(lines().isEmpty());
  EXPECT_TRUE(probe().album_ids().empty());
  EXPECT_NE(memo().find("Empty set"), std::string::npos);
}

TEST_F(LoginTest, AnOkLoginWithoutSessionIdStillAsksForAlbumsAndNeverLogsOut) {
  // The login reply is OK but has no SessionID. The session stays empty, and the album request is
  // still sent with an empty SessionID value.
  service.on_method("smugmug.login.withPassword", reply_with(ok_reply("<Login><User id=\"1\"/></Login>")));
  service.on_method("smugmug.albums.get",
                    reply_with(ok_reply("<Albums><Album id=\"5\"><Title>T</Title></Album></Albums>")));
  login_as(account);
  EXPECT_EQ(window->session().session_id(), "");
  const auto albums = service.requests_for("smugmug.albums.get");
  ASSERT_EQ(albums.size(), 1u);
  EXPECT_EQ(albums[0].query, "method=smugmug.albums.get&APIKey=" + kApiKey + "&SessionID=");
  EXPECT_EQ(lines(), QStringList{QStringLiteral("() T -5")});
  EXPECT_TRUE(modal.calls.empty());
  // Closing with an empty session sends no logout and shows no modal.
  window->show();
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(service.requests_for("smugmug.logout").empty());
  EXPECT_TRUE(modal.calls.empty());
}

TEST_F(LoginTest, RepliesThatAreNotSuccessfulXmlAreLoginFailures) {
  // None of these count as a successful reply: an empty body, non-XML, HTML, an rsp without a
  // stat, and stat OK without a Login. Each must fail the login and leave the memo holding exactly
  // the body.
  const std::vector<std::string> bodies = {
      "", "this is not xml", "<html><body>Service unavailable</body></html>",
      "<rsp><Login><SessionID>abc</SessionID></Login></rsp>", "<rsp stat=\"OK\"/>"};
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    // Modal calls and behaviours are reset for each body, so each case sees only its own message
    // and reply.
    modal.calls.clear();
    service.clear_behaviours();
    service.on_method("smugmug.login.withPassword", reply_with(body));
    login_as(account);
    EXPECT_EQ(modal.texts("message"), std::vector<QString>{kLoginFailed});
    EXPECT_TRUE(window->session().session_id().empty());
    EXPECT_EQ(memo(), body);
  }
  // No body got as far as an album request.
  EXPECT_TRUE(service.requests_for("smugmug.albums.get").empty());
}

TEST_F(LoginTest, AnHttpErrorInTheLoginRequestChangesNothing) {
  login_as(account);
  const std::string session = window->session().session_id();
  const QStringList before = lines();
  // An HTTP 500 on login goes to the "error" modal with the status in its text, not to "message",
  // and leaves the earlier session and list untouched.
  service.on_method("smugmug.login.withPassword", reply_with("oops", 500));
  login_as(account);
  const auto errors = modal.texts("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("500"))) << errors[0].toStdString();
  EXPECT_TRUE(modal.texts("message").empty());
  EXPECT_EQ(window->session().session_id(), session);
  EXPECT_EQ(lines(), before);
}

TEST_F(LoginTest, AnHttpErrorInTheAlbumListRequestLeavesTheSessionAndAnEmptyList) {
  login_as(account);
  // Logging in as the other account now succeeds, but its album list returns 503. The new session
  // is kept, the list empties, and the memo still holds the login reply containing that session
  // id.
  service.on_method("smugmug.albums.get", reply_with("oops", 503));
  login_as(other);
  const auto errors = modal.texts("error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("503"))) << errors[0].toStdString();
  EXPECT_FALSE(window->session().session_id().empty());
  EXPECT_EQ(service.requests_for("smugmug.albums.get").back().param("SessionID"), window->session().session_id());
  EXPECT_TRUE(lines().isEmpty());
  EXPECT_TRUE(probe().album_ids().empty());
  // The memo still holds the login reply.
  EXPECT_NE(memo().find(window->session().session_id()), std::string::npos);
}

// Enter in the password field presses Login; in the user name field it does not.
TEST_F(LoginTest, EnterInThePasswordFieldLogsIn) {
  const struct {
    const char* field;
    Qt::Key key;
    bool logs_in;
  } cases[] = {
      {"edit_password", Qt::Key_Return, true},
      {"edit_password", Qt::Key_Enter, true},
      {"edit_username", Qt::Key_Return, false},
  };
  // The window is shown and active so that the key clicks reach the focused field.
  show_active();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.key));
    // Requests are cleared in each case, so the count below covers that key press alone.
    service.clear_requests();
    ui().edit_username->setText(QString::fromStdString(account.email));
    ui().edit_password->setText(QString::fromStdString(account.password));
    auto* field = window->findChild<QLineEdit*>(QString::fromLatin1(c.field));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, c.key);
    finish_login();
    EXPECT_EQ(service.requests_for("smugmug.login.withPassword").size(), c.logs_in ? 1u : 0u);
    EXPECT_TRUE(modal.calls.empty());
  }
  // After the three cases the list holds the first account's four albums.
  EXPECT_EQ(lines().size(), 4);
}

TEST_F(LoginTest, EmptyFieldsAreSentAsEmptyValues) {
  ui().edit_username->clear();
  ui().edit_password->clear();
  click_login();
  const auto logins = service.requests_for("smugmug.login.withPassword");
  ASSERT_EQ(logins.size(), 1u);
  // Empty fields are sent as empty values in the same parameter order, and the login fails with
  // the usual message.
  EXPECT_EQ(logins[0].query, "method=smugmug.login.withPassword&EmailAddress=&Password=&APIKey=" + kApiKey);
  EXPECT_EQ(modal.texts("message"), std::vector<QString>{kLoginFailed});
}

TEST_F(LoginTest, ThePasswordIsSentOnlyInTheLoginRequest) {
  login_as(account);
  window->show();
  ASSERT_TRUE(window->close());
  const auto requests = service.requests();
  // The third request is sent during close. Neither it nor the album request may carry the
  // password, as a parameter value or anywhere in the raw query.
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 1; i < requests.size(); ++i) {
    for (const auto& [name, value] : requests[i].params) {
      EXPECT_EQ(value.find("pass word"), std::string::npos) << name;
    }
    EXPECT_EQ(requests[i].query.find("pass"), std::string::npos) << requests[i].query;
  }
  QFile file(settings_file());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray settings = file.readAll();
  // The saved settings keep the email but not the password, in plain or percent-encoded form.
  EXPECT_TRUE(settings.contains("someone@example.org"));
  EXPECT_FALSE(settings.contains("pass word"));
  EXPECT_FALSE(settings.contains("pass%20word"));
}

}  // namespace
}  // namespace app_test
