// A first start without the service's key: the window says what the service
// needs and where to get it, leads to Preferences, and once the key and secret
// are saved there opens again and signs in through the service's page, as far
// as a first backup. Against the local fake of the current API.

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <cstdlib>

#include "app/preferences_dialog.h"
#include "current_api_fixture.h"
#include "service/service_settings.h"

namespace app_test {
namespace {

const char* const kServiceVariables[] = {"PIXHOARD_API",        "PIXHOARD_API_KEY",
                                         "PIXHOARD_API_SECRET", "PIXHOARD_API_HOST",
                                         "PIXHOARD_HTTPS_PORT", "PIXHOARD_CA_FILE"};

class FirstStartTest : public CurrentApiTest {
 protected:
  void SetUp() override {
    CurrentApiTest::SetUp();
    for (const char* name : kServiceVariables) {
      if (const char* value = std::getenv(name)) saved_env_.emplace_back(name, value);
      unsetenv(name);
    }
    // What the next start reads: the fake's host, never the real service.
    const pixhoard::ServiceConfig fake = config();
    setenv("PIXHOARD_API_HOST", fake.api_host.c_str(), 1);
    setenv("PIXHOARD_HTTPS_PORT", std::to_string(fake.https_port).c_str(), 1);
    setenv("PIXHOARD_CA_FILE", fake.ca_file.c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : kServiceVariables) unsetenv(name);
    for (const auto& [name, value] : saved_env_) setenv(name.c_str(), value.c_str(), 1);
    CurrentApiTest::TearDown();
  }

  // The program's first start: nothing saved, no key in the environment.
  void open_first_window() {
    make_window(pixhoard::load_service_config(secret_store()));
    window->set_secret_store(secret_store());
    show_active();
  }
  pixhoard::SecretStoreChooser secret_store() const {
    const std::string path = (root_ / "application-secret").string();
    return [path] {
      return pixhoard::v2::ChosenTokenStore{std::make_unique<pixhoard::v2::FileTokenStore>(path), {}};
    };
  }
  QFrame* note() const { return window->findChild<QFrame*>(QStringLiteral("first_start_note")); }
  QPushButton* note_button() const {
    return window->findChild<QPushButton*>(QStringLiteral("btn_first_start_preferences"));
  }
  // The user enters the key and secret in Preferences and presses OK.
  void answer_preferences_with_the_key() {
    modal.dialog_answers.push_back([](QDialog& dialog) {
      const Ui::PreferencesDialog& form = static_cast<PreferencesDialog&>(dialog).form();
      form.edit_api_key->setText(QString::fromLatin1(kAppKey));
      form.edit_api_secret->setText(QString::fromLatin1(kAppSecret));
      return true;
    });
  }

  std::vector<std::pair<std::string, std::string>> saved_env_;
};

TEST_F(FirstStartTest, TheWindowSaysWhatIsNeededAndWhereToGetIt) {
  open_first_window();
  ASSERT_NE(note(), nullptr);
  EXPECT_TRUE(note()->isVisible());
  auto* label = window->findChild<QLabel*>(QStringLiteral("lbl_first_start"));
  ASSERT_NE(label, nullptr);
  const QString text = label->text();
  for (const char* part : {"API key and its secret", "account's settings", "API keys", "Preferences",
                           "Login"}) {
    EXPECT_TRUE(text.contains(QString::fromLatin1(part))) << part;
  }
  // Seen at once: the first key press reaches the way to Preferences, which
  // has an access key, and the note covers the empty list, which takes no input.
  EXPECT_EQ(QApplication::focusWidget(), note_button());
  EXPECT_EQ(note_button()->text(), QStringLiteral("Enter the key in &Preferences…"));
  EXPECT_TRUE(note()->geometry().contains(ui().lst_albums->geometry()));
  EXPECT_FALSE(ui().lst_albums->isEnabled());
  EXPECT_FALSE(ui().edit_filter->isEnabled());
  // Every line of the text shows whole within the note.
  EXPECT_GE(label->height(), label->heightForWidth(label->width()));
  EXPECT_TRUE(note()->rect().contains(note_button()->geometry()));
}

TEST_F(FirstStartTest, LoginWithoutTheKeyLeadsToPreferencesAndSendsNothing) {
  open_first_window();
  modal.confirm_answers = {false, true};
  answer_preferences_with_the_key();
  ui().btn_login->click();
  ASSERT_EQ(modal.texts("confirm").size(), 1u);
  EXPECT_TRUE(modal.texts("confirm")[0].contains(QStringLiteral("API keys page")));
  EXPECT_TRUE(modal.texts("dialog").empty());
  EXPECT_FALSE(probe().listing());
  ui().btn_login->click();
  ASSERT_EQ(modal.texts("dialog").size(), 1u);
  EXPECT_EQ(modal.texts("dialog")[0], QStringLiteral("Preferences"));
  EXPECT_TRUE(window->reopen_requested());
  EXPECT_TRUE(fake_.requests().empty());
}

// Whether saving in Preferences opens the window again at once: only a window
// that started without a key, and only when the user pressed OK.
TEST_F(FirstStartTest, OnlyAFirstStartOpensAgainAfterPreferences) {
  const struct {
    const char* name;
    bool key_at_start;
    bool ok;
    bool reopens;
  } cases[] = {
      {"first start, OK", false, true, true},
      {"first start, Cancel", false, false, false},
      {"key at hand, OK", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_settings();
    std::filesystem::remove(root_ / "application-secret");
    window.reset();
    if (c.key_at_start) {
      make_window(config());
      const std::string path = token_file().string();
      probe().choose_token_store([path] {
        return pixhoard::v2::ChosenTokenStore{std::make_unique<pixhoard::v2::FileTokenStore>(path), {}};
      });
      window->set_secret_store(secret_store());
      show_active();
    } else {
      open_first_window();
    }
    if (c.ok) {
      answer_preferences_with_the_key();
    } else {
      modal.dialog_answers.push_back([](QDialog&) { return false; });
    }
    window->open_preferences();
    EXPECT_EQ(window->reopen_requested(), c.reopens);
    EXPECT_EQ(window->isVisible(), c.key_at_start || !c.reopens);
  }
}

// The whole way of a new user with a key, in the window alone.
TEST_F(FirstStartTest, FromTheNoteToAFirstBackup) {
  open_first_window();
  answer_preferences_with_the_key();
  QTest::keyClick(note_button(), Qt::Key_Space);
  ASSERT_TRUE(wait_until([&] { return window->reopen_requested(); }));
  EXPECT_FALSE(window->isVisible());

  // Opened again, as the program does, with the settings read afresh.
  make_window(pixhoard::load_service_config(secret_store()));
  EXPECT_TRUE(window->key_at_hand());
  EXPECT_EQ(note(), nullptr);
  EXPECT_EQ(window->config().api, pixhoard::ApiVersion::V2);
  const std::string path = token_file().string();
  probe().choose_token_store([path] {
    return pixhoard::v2::ChosenTokenStore{std::make_unique<pixhoard::v2::FileTokenStore>(path), {}};
  });
  ui().edt_directory->setText(QString::fromStdString((root_ / "out").string()));
  show_active();
  answer_with_the_code();
  QTest::keyClick(ui().btn_login, Qt::Key_L, Qt::AltModifier);
  // The access key presses Login visibly; the sign-in follows shortly after.
  ASSERT_TRUE(wait_until([&] { return probe().listing() || !listed().empty(); }));
  finish_login();
  EXPECT_EQ(listed(), kEntries);
  // The user goes on where the albums are.
  EXPECT_EQ(QApplication::focusWidget(), ui().lst_albums);
  select(QStringLiteral("(Travel/2019) Paris -Al1"));
  ASSERT_TRUE(run_job());
  EXPECT_EQ(file_text(root_ / "out" / "Travel/2019/Paris" / "taken.jpg"), "taken bytes");
}

// A Login that cannot reach the service says so, and what to do, on the
// current API; the old API keeps its classic text alone.
TEST_F(FirstStartTest, ALoginThatCannotConnectSaysWhatToDo) {
  for (const pixhoard::ApiVersion api : {pixhoard::ApiVersion::V2, pixhoard::ApiVersion::Rest1_1_1}) {
    const bool current = api == pixhoard::ApiVersion::V2;
    SCOPED_TRACE(current ? "current API" : "old API");
    modal.calls.clear();
    pixhoard::ServiceConfig closed = offline_config();
    closed.api = api;
    if (current) closed.api_secret = "app secret";
    window.reset();
    make_window(closed);
    const std::string path = token_file().string();
    probe().choose_token_store([path] {
      return pixhoard::v2::ChosenTokenStore{std::make_unique<pixhoard::v2::FileTokenStore>(path), {}};
    });
    click_login();
    ASSERT_EQ(modal.texts("error").size(), 1u);
    const QString text = modal.texts("error")[0];
    EXPECT_EQ(text.endsWith(QStringLiteral("Check the network connection (and the proxy, if one is set), "
                                           "then press Login again.")),
              current)
        << text.toStdString();
    EXPECT_TRUE(ui().btn_login->isEnabled());
  }
}

}  // namespace
}  // namespace app_test
