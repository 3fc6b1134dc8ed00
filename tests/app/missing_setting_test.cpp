// A setting that is missing never keeps the window shut: it opens, says in
// words what is missing, and Login leads to Preferences instead of signing in.

#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "app/backup_overview.h"
#include "app/preferences_dialog.h"
#include "service/service_settings.h"
#include "service/v2/keyring_token_store.h"
#include "service/v2/token_store.h"
#include "window_fixture.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

class MissingSettingTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    for (const char* name : {"PIXHOARD_API", "PIXHOARD_API_KEY", "PIXHOARD_API_SECRET"}) {
      if (const char* value = std::getenv(name)) saved_env_.emplace_back(name, value);
      unsetenv(name);
    }
    std::string pattern = (fs::temp_directory_path() / "pixhoard-missing-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    WindowTest::TearDown();
    for (const auto& [name, value] : saved_env_) setenv(name.c_str(), value.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  pixhoard::SecretStoreChooser secret_store() const {
    const std::string path = (root_ / "application-secret").string();
    return [path] {
      return pixhoard::v2::ChosenTokenStore{std::make_unique<pixhoard::v2::FileTokenStore>(path), {}};
    };
  }

  std::vector<std::pair<std::string, std::string>> saved_env_;
  fs::path root_;
};

// The current API chosen and a key saved, its secret gone: the start the
// window once refused.
TEST_F(MissingSettingTest, TheWindowOpensSaysWhatIsMissingAndLeadsToPreferences) {
  store_setting(QStringLiteral("api"), QStringLiteral("2"));
  store_setting(QStringLiteral("api_key"), QStringLiteral("saved-key"));
  const pixhoard::ServiceSetup setup = pixhoard::load_service_setup(secret_store());
  EXPECT_EQ(setup.config.api, pixhoard::ApiVersion::V2);
  EXPECT_NE(setup.missing.find("no secret is kept for the saved key"), std::string::npos)
      << setup.missing;
  EXPECT_NE(setup.missing.find("Preferences"), std::string::npos) << setup.missing;

  make_window(setup.config);
  window->set_missing_setting(QString::fromStdString(setup.missing));
  window->show();
  EXPECT_TRUE(window->isVisible());
  ui().btn_overview->click();
  window->overview()->set_secret_store(secret_store());

  // Declined: nothing opens, and the window goes on.
  modal.confirm_answers.push_back(false);
  EXPECT_TRUE(window->offer_to_mend());
  ASSERT_EQ(modal.texts("confirm").size(), 1u);
  EXPECT_TRUE(modal.texts("confirm")[0].startsWith(QString::fromStdString(setup.missing)));
  EXPECT_TRUE(modal.texts("dialog").empty());

  // Login asks again, and Yes opens Preferences, where the secret is entered.
  modal.confirm_answers.push_back(true);
  modal.dialog_answers.push_back([](QDialog& dialog) {
    const auto& form = static_cast<PreferencesDialog&>(dialog).form();
    EXPECT_EQ(form.edit_api_key->text(), QStringLiteral("saved-key"));
    form.edit_api_secret->setText(QStringLiteral("mended secret"));
    return true;
  });
  ui().btn_login->click();
  EXPECT_FALSE(probe().listing());
  EXPECT_EQ(modal.texts("confirm").size(), 2u);
  ASSERT_EQ(modal.texts("dialog").size(), 1u);
  const pixhoard::ServiceSetup next_start = pixhoard::load_service_setup(secret_store());
  EXPECT_EQ(next_start.missing, "");
  EXPECT_EQ(next_start.config.api_secret, "mended secret");
}

TEST_F(MissingSettingTest, NothingMissingNothingSaid) {
  make_window();
  window->set_missing_setting(QString());
  EXPECT_FALSE(window->offer_to_mend());
  EXPECT_TRUE(modal.calls.empty());
}

}  // namespace
}  // namespace app_test
