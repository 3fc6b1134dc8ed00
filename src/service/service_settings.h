#pragma once
// The service choices a user makes in Preferences, which both front ends
// read: the protocol and the application key in the per-user settings, the
// application secret in the keyring (a private file where no keyring
// answers), never in the settings file and never logged. The environment's
// values still win over them (ServiceConfig::resolve).

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "service/service_config.h"

namespace pixhoard {

namespace v2 {
struct ChosenTokenStore;
}

// Where the application secret is kept, chosen at its first use; empty: the
// keyring where one answers, else "<settings folder>/application-secret".
using SecretStoreChooser = std::function<v2::ChosenTokenStore()>;

class ServiceSettings {
 public:
  explicit ServiceSettings(SecretStoreChooser choose_store = {});
  ~ServiceSettings();
  ServiceSettings(const ServiceSettings&) = delete;
  ServiceSettings& operator=(const ServiceSettings&) = delete;

  // What is saved: the protocol chosen (none: the default rule), the key,
  // and the secret kept for that key. Throws SignInStoreError when the
  // secret's store cannot be read.
  SavedService read();
  // Saves the protocol; nothing: back to the default rule.
  void save_api(std::optional<ApiVersion> api);
  // Saves the key and keeps the secret for it; an empty key forgets both.
  // Throws SignInStoreError when the secret cannot be kept, SettingsWriteError
  // when the settings cannot be written.
  void save_application(const std::string& key, const std::string& secret);
  // Where the secret went when no keyring answered, to tell the user once.
  std::string store_warning() const;
  // Where the secret that read() found or save_application() kept is: the
  // keyring (v2::kKeyringPlace) or the private file's path; empty when none was.
  std::string secret_place() const;

 private:
  class Store;
  std::unique_ptr<Store> store_;
};

class SettingsWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The settings of the environment, then those Preferences saved, then those
// built in, for a front end that starts whatever they are: `missing` says in
// words what keeps them from reaching the service and what to set, empty when
// nothing does; `config` is then the defaults with the protocol chosen, for a
// window that opens all the same and offers Preferences.
struct ServiceSetup {
  ServiceConfig config;
  std::string missing;
};
ServiceSetup load_service_setup(SecretStoreChooser choose_store = {});

// The same, throwing ConfigError with `missing` when something is.
ServiceConfig load_service_config(SecretStoreChooser choose_store = {});

// The private file that holds the secret where no keyring answers.
std::string default_secret_file();

}  // namespace pixhoard
