#pragma once
// Preferences: which API the program speaks, the application key and secret
// the current API needs (the secret goes to the keyring, never to the
// settings file), and Sign out, which forgets the current API's kept
// sign-in. The service choices take effect at the next start, where the
// environment's values still win.

#include <QDialog>
#include <functional>
#include <memory>

#include "service/service_settings.h"

namespace Ui {
class PreferencesDialog;
}
namespace pixhoard {
class KeptSignIn;
}
class Modal;

class PreferencesDialog : public QDialog {
  Q_OBJECT

 public:
  // `kept` is the window's kept sign-in, null on the old API; both outlive
  // the dialog. `on_signed_out` runs after Sign out has forgotten it.
  PreferencesDialog(pixhoard::ServiceSettings& settings, pixhoard::KeptSignIn* kept, Modal& modal,
                    std::function<void()> on_signed_out, QWidget* parent = nullptr);
  ~PreferencesDialog() override;

  const Ui::PreferencesDialog& form() const { return *ui_; }

  // Saves the choices; stays open with a message when they cannot be used.
  void accept() override;

 private:
  // A line below the service's note.
  void add_note(const QString& text);
  // Where the kept secret is: the keyring or the private file.
  void show_secret_place(const std::string& place);
  // The environment's key in the key field, as the one in use.
  void show_environment_application(const pixhoard::EnvironmentApplication& in_use);
  // A warning about where the secret went, said once a run.
  void tell_store_warning(const std::string& warning);
  void show_sign_in_state();
  void sign_out();

  const std::unique_ptr<Ui::PreferencesDialog> ui_;
  pixhoard::ServiceSettings& settings_;
  pixhoard::KeptSignIn* kept_;
  Modal& modal_;
  std::function<void()> on_signed_out_;
  std::string saved_key_;
  bool secret_kept_ = false;
  bool environment_in_use_ = false;
};
