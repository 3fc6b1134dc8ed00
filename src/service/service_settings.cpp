#include "service/service_settings.h"

#include <cstdlib>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "service/v2/keyring_token_store.h"
#include "service/v2/lazy_token_store.h"
#include "service/v2/token_store.h"

namespace pixhoard {
namespace {

// The window's store: organisation "Pixhoard", application "Settings".
QSettings window_settings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Pixhoard"),
                   QStringLiteral("Settings"));
}

const QString kApiName = QStringLiteral("api");
const QString kKeyName = QStringLiteral("api_key");
// The keyring keeps the secret as a pair under the key, as it keeps a token.
constexpr const char* kSecretTag = "application-secret";

std::string text_value(const QSettings& settings, const QString& name) {
  const QVariant value = settings.value(name);
  return value.typeId() == QMetaType::QString ? value.toString().toStdString() : std::string();
}

void write(QSettings& settings) {
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    throw SettingsWriteError("Cannot write the settings file " + settings.fileName().toStdString() +
                             ".");
  }
}

}  // namespace

// The secret's store, chosen at its first use.
class ServiceSettings::Store {
 public:
  explicit Store(SecretStoreChooser choose) : lazy_(std::move(choose)) {}
  v2::LazyTokenStore lazy_;
};

ServiceSettings::ServiceSettings(SecretStoreChooser choose_store) {
  if (!choose_store) {
    choose_store = [] {
      // A secret kept in the file (saved where no keyring answered) is still
      // found, and forgotten, once a keyring answers.
      const std::string path = default_secret_file();
      auto keyring =
          std::make_unique<v2::KeyringTokenStore>(std::string("Pixhoard application secret"), path);
      v2::ChosenTokenStore chosen;
      if (keyring->available()) {
        chosen.store = std::move(keyring);
        return chosen;
      }
      chosen.store = std::make_unique<v2::FileTokenStore>(path);
      chosen.warning = v2::no_keyring_warning("the application secret", path);
      return chosen;
    };
  }
  store_ = std::make_unique<Store>(std::move(choose_store));
}

ServiceSettings::~ServiceSettings() = default;

SavedService ServiceSettings::read() {
  const QSettings settings = window_settings();
  SavedService saved;
  const std::string api = text_value(settings, kApiName);
  if (api == "2") saved.api = ApiVersion::V2;
  if (api == "1.1.1") saved.api = ApiVersion::Rest1_1_1;
  saved.api_key = text_value(settings, kKeyName);
  if (saved.api_key.empty()) return saved;
  if (const std::optional<v2::AccessToken> kept = store_->lazy_.load(saved.api_key)) {
    if (kept->token == kSecretTag) saved.api_secret = kept->secret;
  }
  return saved;
}

void ServiceSettings::save_api(std::optional<ApiVersion> api) {
  QSettings settings = window_settings();
  if (!api) {
    settings.remove(kApiName);
  } else {
    settings.setValue(kApiName, *api == ApiVersion::V2 ? QStringLiteral("2") : QStringLiteral("1.1.1"));
  }
  write(settings);
}

void ServiceSettings::save_application(const std::string& key, const std::string& secret) {
  QSettings settings = window_settings();
  const std::string old_key = text_value(settings, kKeyName);
  if (!key.empty()) {
    if (key.find_first_of("\r\n") != std::string::npos) {
      throw v2::TokenStoreError("The application key is not usable.");
    }
    // The secret first: a key saved without its secret would be no use.
    store_->lazy_.save(key, v2::AccessToken{kSecretTag, secret});
    settings.setValue(kKeyName, QString::fromStdString(key));
  } else {
    settings.remove(kKeyName);
  }
  write(settings);
  if (old_key.empty() || old_key == key) return;
  try {
    store_->lazy_.erase(old_key);
  } catch (const v2::TokenStoreError&) {
    // What was asked is saved; an old key's secret left behind is never read.
  }
}

std::string ServiceSettings::store_warning() const { return store_->lazy_.warning(); }

std::string ServiceSettings::secret_place() const { return store_->lazy_.kept_in(); }

ServiceSetup load_service_setup(SecretStoreChooser choose_store) {
  ServiceSettings settings(std::move(choose_store));
  SavedService saved;
  std::string store_problem;
  try {
    saved = settings.read();
  } catch (const v2::TokenStoreError& e) {
    // The saved key without its secret: the environment or the built-in pair may still serve.
    store_problem = e.what();
  }
  ServiceSetup setup;
  try {
    setup.config = ServiceConfig::resolve(saved);
  } catch (const ConfigError& e) {
    setup.missing = e.what();
    if (!store_problem.empty()) setup.missing += " " + store_problem;
    // What the window shows while it waits to be mended: the protocol chosen,
    // reaching nothing until a Login is possible.
    setup.config = ServiceConfig();
    const char* api = std::getenv("PIXHOARD_API");
    if ((api != nullptr && std::string(api) == "2") ||
        (api == nullptr && saved.api == ApiVersion::V2)) {
      setup.config.api = ApiVersion::V2;
    }
  }
  return setup;
}

ServiceConfig load_service_config(SecretStoreChooser choose_store) {
  ServiceSetup setup = load_service_setup(std::move(choose_store));
  if (!setup.missing.empty()) throw ConfigError(setup.missing);
  return setup.config;
}

std::string default_secret_file() {
  const QSettings settings = window_settings();
  return QDir(QFileInfo(settings.fileName()).absolutePath())
      .filePath(QStringLiteral("application-secret"))
      .toStdString();
}

}  // namespace pixhoard
