// Preferences: the API choice and the application key in the settings, the
// secret in its own store (a file of the test's here, in place of the
// keyring) and never in the settings file, and Sign out.

#include <sys/stat.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/backup_overview.h"
#include "app/preferences_dialog.h"
#include "service/service_settings.h"
#include "service/v2/keyring_token_store.h"
#include "service/v2/token_store.h"
#include "window_fixture.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

// The three variables are cleared in SetUp and restored in TearDown, so values set on the machine
// cannot change what the tests load; tests that set one unset it again themselves.
const char* const kVariables[] = {"PIXHOARD_API", "PIXHOARD_API_KEY", "PIXHOARD_API_SECRET"};

// Reads the whole file as raw bytes, so a test can search the settings file and the secret file
// for the secret's text.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets an environment without the PIXHOARD variables and a fresh temporary directory
// that holds both the secret file and the token file.
class PreferencesTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A value is kept before it is unset so that TearDown can put it back; a variable that was
    // unset at the start is left unset.
    for (const char* name : kVariables) {
      if (const char* value = std::getenv(name)) saved_env_.emplace_back(name, value);
      unsetenv(name);
    }
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern string becomes the new
    // directory's path; a null return ends SetUp before root_ is set.
    std::string pattern = (fs::temp_directory_path() / "pixhoard-preferences-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // The base fixture is torn down first, then the saved environment comes back, then the
    // directory goes; the error_code overload keeps a failed removal from throwing during
    // teardown.
    WindowTest::TearDown();
    for (const auto& [name, value] : saved_env_) setenv(name.c_str(), value.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Every call of the chooser builds a new FileTokenStore on the secret file with no warning; the
  // path is captured by value, so the chooser does not refer to the fixture.
  pixhoard::SecretStoreChooser secret_store() const {
    const std::string path = secret_file().string();
    return [path] {
      return pixhoard::v2::ChosenTokenStore{std::make_unique<pixhoard::v2::FileTokenStore>(path), {}};
    };
  }
  fs::path secret_file() const { return root_ / "application-secret"; }
  // This is kept apart from the secret file; the sign-out test keeps the access token here.
  fs::path token_file() const { return root_ / "access-token"; }

  // Opens Preferences from the overview; `fill` acts as the user and says whether OK is pressed.
  void use_preferences(std::function<bool(const Ui::PreferencesDialog&)> fill) {
    // A window is made only on first use, so a test that calls this several times keeps working on
    // the same window and the same settings.
    if (!window) make_window();
    ui().btn_overview->click();
    // The overview is shown and given the test's secret store before Preferences is clicked, so
    // the dialog reads and writes the secret through the file in root_.
    window->overview()->set_secret_store(secret_store());
    // Queues the answer for the next dialog: the dialog's form goes to fill, and fill's result
    // decides whether the dialog is accepted.
    modal.dialog_answers.push_back([fill](QDialog& dialog) {
      return fill(static_cast<PreferencesDialog&>(dialog).form());
    });
    // The count taken before the click proves that this click showed exactly one dialog, titled
    // Preferences, whatever earlier calls recorded or cleared.
    const std::size_t before = modal.texts("dialog").size();
    window->overview()->form().btn_preferences->click();
    ASSERT_EQ(modal.texts("dialog").size(), before + 1);
    EXPECT_EQ(modal.texts("dialog").back(), QStringLiteral("Preferences"));
  }

  std::vector<std::pair<std::string, std::string>> saved_env_;
  fs::path root_;
};

TEST_F(PreferencesTest, KeepTheKeyInTheSettingsAndTheSecretOutOfThem) {
  use_preferences([](const Ui::PreferencesDialog& form) {
    // Row 1 is stored as api "2", which loads as ApiVersion::V2.
    form.combo_api->setCurrentIndex(1);
    form.edit_api_key->setText(QStringLiteral("prefs-key"));
    form.edit_api_secret->setText(QStringLiteral("prefs secret 42"));
    return true;
  });
  EXPECT_TRUE(modal.texts("message").empty());
  EXPECT_EQ(stored_setting(QStringLiteral("api")).toString(), QStringLiteral("2"));
  EXPECT_EQ(stored_setting(QStringLiteral("api_key")).toString(), QStringLiteral("prefs-key"));
  // The secret's text must appear nowhere in the settings file but must be in the secret file.
  EXPECT_EQ(file_text(settings_file().toStdString()).find("prefs secret 42"), std::string::npos);
  EXPECT_NE(file_text(secret_file()).find("prefs secret 42"), std::string::npos);
  struct stat status {};
  ASSERT_EQ(::stat(secret_file().c_str(), &status), 0);
  // Only the owner's read and write bits may be set on the secret file.
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // The command line and the next start read the same choices...
  pixhoard::ServiceConfig config = pixhoard::load_service_config(secret_store());
  EXPECT_EQ(config.api, pixhoard::ApiVersion::V2);
  EXPECT_EQ(config.api_key, "prefs-key");
  EXPECT_EQ(config.api_secret, "prefs secret 42");
  // ...and the environment still wins.
  setenv("PIXHOARD_API", "1.1.1", 1);
  // PIXHOARD_API set to "1.1.1" outranks the stored "2".
  EXPECT_EQ(pixhoard::load_service_config(secret_store()).api, pixhoard::ApiVersion::Rest1_1_1);
  unsetenv("PIXHOARD_API");

  // The secret is never shown again; left empty, the kept one stays. Back to
  // the automatic choice, which takes the current API while a key and secret are at hand.
  use_preferences([](const Ui::PreferencesDialog& form) {
    // The secret field opens empty; accepting with it still empty keeps the stored secret, as the
    // check of api_secret below shows.
    EXPECT_TRUE(form.edit_api_secret->text().isEmpty());
    EXPECT_EQ(form.edit_api_key->text(), QStringLiteral("prefs-key"));
    EXPECT_EQ(form.combo_api->currentIndex(), 1);
    form.combo_api->setCurrentIndex(0);
    return true;
  });
  // Row 0 removes the api setting instead of storing a value, yet with a key and a secret stored
  // the load still gives V2.
  EXPECT_FALSE(stored_setting(QStringLiteral("api")).isValid());
  config = pixhoard::load_service_config(secret_store());
  EXPECT_EQ(config.api, pixhoard::ApiVersion::V2);
  EXPECT_EQ(config.api_secret, "prefs secret 42");
}

TEST_F(PreferencesTest, AChoiceTheNextStartCannotUseIsRefusedAndNothingSaved) {
  // Row 1 with neither key nor secret, and row 0 with a key but no secret; each must give one
  // message and write nothing.
  const struct {
    int api_row;
    const char* key;
    const char* secret;
    const char* message_part;
  } cases[] = {
      {1, "", "", "needs the application's key and secret"},
      {0, "a-key", "", "The application key needs its secret."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message_part);
    // Clearing the calls makes each case's message count start at zero; use_preferences counts
    // dialogs from before its own click, so it still works after the clear.
    modal.calls.clear();
    use_preferences([&c](const Ui::PreferencesDialog& form) {
      form.combo_api->setCurrentIndex(c.api_row);
      form.edit_api_key->setText(QString::fromUtf8(c.key));
      form.edit_api_secret->setText(QString::fromUtf8(c.secret));
      return true;
    });
    ASSERT_EQ(modal.texts("message").size(), 1u);
    EXPECT_TRUE(modal.texts("message")[0].contains(QString::fromUtf8(c.message_part)))
        << modal.texts("message")[0].toStdString();
    EXPECT_FALSE(stored_setting(QStringLiteral("api")).isValid());
    EXPECT_FALSE(stored_setting(QStringLiteral("api_key")).isValid());
    // Not even the secret file may be created when the choice is refused.
    EXPECT_FALSE(fs::exists(secret_file()));
  }
}

TEST_F(PreferencesTest, SignOutForgetsTheCurrentApisSignIn) {
  // The window is built for V2 with a secret, and the probe's token store is pointed at the token
  // file.
  pixhoard::ServiceConfig config = offline_config();
  config.api = pixhoard::ApiVersion::V2;
  config.api_secret = "app secret";
  make_window(config);
  const std::string path = token_file().string();
  probe().choose_token_store([path] {
    return pixhoard::v2::ChosenTokenStore{std::make_unique<pixhoard::v2::FileTokenStore>(path), {}};
  });
  // The token pair is saved before Preferences opens, so the dialog finds a sign-in.
  pixhoard::v2::FileTokenStore(path).save(kApiKey, {"token", "token secret"});
  use_preferences([](const Ui::PreferencesDialog& form) {
    EXPECT_EQ(form.lbl_sign_in->text(), QStringLiteral("Pixhoard is signed in to the current API."));
    EXPECT_TRUE(form.btn_sign_out->isEnabled());
    // Signing out takes effect at once, while the dialog is still open: the button is disabled,
    // and the token is gone even though fill then cancels.
    form.btn_sign_out->click();
    EXPECT_FALSE(form.btn_sign_out->isEnabled());
    return false;
  });
  EXPECT_FALSE(pixhoard::v2::FileTokenStore(path).load(kApiKey));
  ASSERT_EQ(modal.texts("message").size(), 1u);
  EXPECT_TRUE(modal.texts("message")[0].startsWith(QStringLiteral("Signed out.")));
  // Cancelled: the service choices were not touched.
  EXPECT_FALSE(stored_setting(QStringLiteral("api")).isValid());
}

// Where the secret is, said as it is: here a file, never "the keyring"; and
// the environment's key shown as the one in use, the saved pair untouched.
TEST_F(PreferencesTest, TheSecretsPlaceAndTheEnvironmentsKeyAreShownAsTheyAre) {
  // The first visit stores a key and secret; the second checks that the placeholder and the note
  // name the secret file's path.
  use_preferences([](const Ui::PreferencesDialog& form) {
    form.edit_api_key->setText(QStringLiteral("saved-key"));
    form.edit_api_secret->setText(QStringLiteral("saved secret"));
    return true;
  });
  const QString file = QString::fromStdString(secret_file().string());
  use_preferences([&file](const Ui::PreferencesDialog& form) {
    EXPECT_EQ(form.edit_api_secret->placeholderText(), QStringLiteral("kept in a file"));
    EXPECT_TRUE(form.lbl_service_note->text().contains(
        QStringLiteral("The secret is kept in ") + file + QStringLiteral(", which only you may read.")))
        << form.lbl_service_note->text().toStdString();
    EXPECT_FALSE(form.lbl_service_note->text().contains(QStringLiteral("is kept in the keyring")));
    return false;
  });

  // With both variables set, the key field shows the variable's key and both fields are disabled;
  // accepting row 1 stores api "2" but leaves the saved key, and the saved pair loads again once
  // the variables are unset.
  setenv("PIXHOARD_API_KEY", "env-key", 1);
  setenv("PIXHOARD_API_SECRET", "env secret", 1);
  use_preferences([](const Ui::PreferencesDialog& form) {
    EXPECT_EQ(form.edit_api_key->text(), QStringLiteral("env-key"));
    EXPECT_FALSE(form.edit_api_key->isEnabled());
    EXPECT_FALSE(form.edit_api_secret->isEnabled());
    EXPECT_EQ(form.edit_api_secret->placeholderText(), QStringLiteral("set by PIXHOARD_API_SECRET"));
    EXPECT_TRUE(form.lbl_service_note->text().contains(QStringLiteral("In use: the key and secret of PIXHOARD_API_KEY")));
    form.combo_api->setCurrentIndex(1);
    return true;
  });
  unsetenv("PIXHOARD_API_KEY");
  unsetenv("PIXHOARD_API_SECRET");
  EXPECT_TRUE(modal.texts("message").empty());
  EXPECT_EQ(stored_setting(QStringLiteral("api")).toString(), QStringLiteral("2"));
  EXPECT_EQ(stored_setting(QStringLiteral("api_key")).toString(), QStringLiteral("saved-key"));
  const pixhoard::ServiceConfig config = pixhoard::load_service_config(secret_store());
  EXPECT_EQ(config.api_key, "saved-key");
  EXPECT_EQ(config.api_secret, "saved secret");
}

// A store's warning (no keyring: the secret went to a file) is said at the
// first Save of a run, not at every one.
TEST_F(PreferencesTest, TheKeyringWarningIsSaidOnce) {
  // Every store the chooser makes carries the same warning, so only the dialog can be the reason
  // the warning is shown just once.
  const std::string path = secret_file().string();
  const std::string warning = pixhoard::v2::no_keyring_warning("the application secret", path);
  for (const char* secret : {"first secret", "second secret", "third secret"}) {
    // The window is made once and reused for all three saves.
    if (!window) make_window();
    ui().btn_overview->click();
    window->overview()->set_secret_store([path, warning] {
      return pixhoard::v2::ChosenTokenStore{std::make_unique<pixhoard::v2::FileTokenStore>(path), warning};
    });
    modal.dialog_answers.push_back([secret](QDialog& dialog) {
      const auto& form = static_cast<PreferencesDialog&>(dialog).form();
      form.edit_api_key->setText(QStringLiteral("a-key"));
      form.edit_api_secret->setText(QString::fromUtf8(secret));
      return true;
    });
    window->overview()->form().btn_preferences->click();
  }
  // Three saves give one message, the warning itself, and the last save's secret is the one kept.
  ASSERT_EQ(modal.texts("message").size(), 1u);
  EXPECT_EQ(modal.texts("message")[0].toStdString(), warning);
  // The warning's text must not contain "DBus".
  EXPECT_EQ(warning.find("DBus"), std::string::npos);
  EXPECT_EQ(pixhoard::load_service_config(secret_store()).api_secret, "third secret");
}

// In the window that make_window builds by default, Sign out is disabled and the label says that
// no sign-in is kept.
TEST_F(PreferencesTest, TheOldApiKeepsNoSignInToSignOutOf) {
  use_preferences([](const Ui::PreferencesDialog& form) {
    EXPECT_FALSE(form.btn_sign_out->isEnabled());
    EXPECT_TRUE(form.lbl_sign_in->text().contains(QStringLiteral("no sign-in is kept")));
    return false;
  });
}

}  // namespace
}  // namespace app_test
