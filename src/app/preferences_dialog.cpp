/*
 * Reads the saved service choices once, when the dialog is built: it shows the API row and the
 * key, keeps only whether a secret exists, and lets environment variables replace and lock the key
 * fields. accept checks the would-be configuration with ServiceConfig::resolve before writing
 * anything, then saves the application pair and the API through ServiceSettings. Sign out goes
 * through the kept sign-in, refreshes the sign-in label, then calls back to the window. Typed or
 * read secrets are wiped once they have been used.
 */
#include "app/preferences_dialog.h"

#include <QPushButton>

#include "app/modal.h"
#include "app/whole_controls.h"
#include "service/account.h"
#include "service/kept_sign_in.h"
#include "service/v2/token_store.h"
#include "ui_preferences_dialog.h"

namespace {

// The rows of combo_api.
enum ApiRow { kAutomatic = 0, kCurrent = 1, kOld = 2 };

// Combo row to the API to save: Automatic, and any row not listed, gives nothing, so no fixed
// version is saved.
std::optional<pixhoard::ApiVersion> api_of(int row) {
  if (row == kCurrent) return pixhoard::ApiVersion::V2;
  if (row == kOld) return pixhoard::ApiVersion::Rest1_1_1;
  return std::nullopt;
}

}  // namespace

void PreferencesDialog::tell_store_warning(const std::string& warning) {
  // Once a run: Preferences then show where the secret is for as long as they are open.
  static std::string told;
  // `told` lives for the whole process and holds only the last warning shown, so warnings A, A, B,
  // A show A, B, A.
  if (warning.empty() || warning == told) return;
  told = warning;
  modal_.message(this, QString::fromStdString(warning));
}

PreferencesDialog::PreferencesDialog(pixhoard::ServiceSettings& settings, pixhoard::KeptSignIn* kept,
                                     Modal& modal, std::function<void()> on_signed_out,
                                     QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::PreferencesDialog>()),
      settings_(settings),
      kept_(kept),
      modal_(modal),
      on_signed_out_(std::move(on_signed_out)) {
  ui_->setupUi(this);
  pixhoard::SavedService saved;
  // A store error leaves `saved` at its defaults (no API, empty key and secret), and the dialog
  // still opens with the error in its note.
  try {
    saved = settings_.read();
  } catch (const pixhoard::SignInStoreError& e) {
    add_note(QString::fromUtf8(e.what()));
  }
  // No saved API selects Automatic, V2 selects Current, and any other saved version selects Old.
  ui_->combo_api->setCurrentIndex(!saved.api                                 ? kAutomatic
                                  : *saved.api == pixhoard::ApiVersion::V2 ? kCurrent
                                                                             : kOld);
  saved_key_ = saved.api_key;
  // Only whether a secret is kept survives; accept compares saved_key_ and secret_kept_ to decide
  // whether an empty secret field means keep the stored one.
  secret_kept_ = !saved.api_secret.empty();
  pixhoard::wipe(saved.api_secret);
  ui_->edit_api_key->setText(QString::fromStdString(saved_key_));
  // The secret is never shown again; left empty, the kept one stays.
  if (secret_kept_) show_secret_place(settings_.secret_place());
  // Runs after the saved values are shown, so the environment's key replaces them in the fields
  // while saved_key_ and secret_kept_ still describe the saved pair.
  if (const std::optional<pixhoard::EnvironmentApplication> in_use = pixhoard::environment_application()) {
    show_environment_application(*in_use);
  }
  connect(ui_->buttons, &QDialogButtonBox::accepted, this, &PreferencesDialog::accept);
  connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(ui_->btn_sign_out, &QPushButton::clicked, this, &PreferencesDialog::sign_out);
  show_sign_in_state();
  // Last, because the minimum size is measured from the notes and labels set above.
  keep_controls_whole(*this);
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::add_note(const QString& text) {
  // Each note is appended after a blank line to whatever the label already holds.
  ui_->lbl_service_note->setText(ui_->lbl_service_note->text() + QStringLiteral("\n\n") + text);
}

void PreferencesDialog::show_secret_place(const std::string& place) {
  // An unknown place adds no note and leaves the placeholder as the form set it.
  if (place.empty()) return;
  const QString where = place == pixhoard::v2::kKeyringPlace
                            ? tr("the keyring")
                            : tr("%1, which only you may read").arg(QString::fromStdString(place));
  ui_->edit_api_secret->setPlaceholderText(
      place == pixhoard::v2::kKeyringPlace ? tr("kept in the keyring") : tr("kept in a file"));
  add_note(tr("The secret is kept in %1.").arg(where));
}

void PreferencesDialog::show_environment_application(const pixhoard::EnvironmentApplication& in_use) {
  // What is in force is shown; the saved pair waits, untouched, until the variables go.
  environment_in_use_ = true;
  ui_->edit_api_key->setText(QString::fromStdString(in_use.key));
  ui_->edit_api_key->setPlaceholderText(tr("PIXHOARD_API_KEY is not set"));
  ui_->edit_api_secret->clear();
  ui_->edit_api_secret->setPlaceholderText(in_use.secret_set ? tr("set by PIXHOARD_API_SECRET")
                                                             : tr("PIXHOARD_API_SECRET is not set"));
  ui_->edit_api_key->setEnabled(false);
  ui_->edit_api_secret->setEnabled(false);
  add_note(
      tr("In use: the key and secret of PIXHOARD_API_KEY and PIXHOARD_API_SECRET in the "
         "environment. Unset them to use a key and secret saved here."));
}

void PreferencesDialog::show_sign_in_state() {
  // Old API: the button is turned off, so sign_out is never reached with a null kept_.
  if (kept_ == nullptr) {
    ui_->lbl_sign_in->setText(
        tr("The 1.1.1 API logs in with the password at every Login: no sign-in is kept."));
    ui_->btn_sign_out->setEnabled(false);
    return;
  }
  bool kept = false;
  try {
    kept = kept_->has_sign_in();
  } catch (const pixhoard::SignInStoreError& e) {
    ui_->lbl_sign_in->setText(QString::fromUtf8(e.what()));
    return;
  }
  ui_->lbl_sign_in->setText(kept ? tr("Pixhoard is signed in to the current API.")
                                 : tr("Not signed in to the current API: Login signs in."));
  ui_->btn_sign_out->setEnabled(kept);
}

void PreferencesDialog::sign_out() {
  try {
    kept_->sign_out();
  } catch (const pixhoard::SignInStoreError& e) {
    modal_.message(this, QString::fromUtf8(e.what()));
    return;
  }
  // The label is refreshed first, then the window is told, then the user.
  show_sign_in_state();
  if (on_signed_out_) on_signed_out_();
  modal_.message(this, tr("Signed out. Revoke Pixhoard's access in your SmugMug account's "
                          "settings as well, if you no longer use it."));
}

void PreferencesDialog::accept() {
  // The key fields are disabled in this case, so their contents are never saved.
  if (environment_in_use_) {
    // Only the protocol can be chosen here while the environment's pair is in use.
    try {
      settings_.save_api(api_of(ui_->combo_api->currentIndex()));
    } catch (const std::runtime_error& e) {
      modal_.message(this, QString::fromUtf8(e.what()));
      return;
    }
    QDialog::accept();
    return;
  }
  const std::string key = ui_->edit_api_key->text().trimmed().toStdString();
  std::string secret = ui_->edit_api_secret->text().toStdString();
  const std::optional<pixhoard::ApiVersion> api = api_of(ui_->combo_api->currentIndex());
  // Example: saved key "k" with a secret and the field still "k" with the secret left empty keeps
  // the stored secret; change the key to "j" and the check below refuses it.
  const bool keep_secret = secret.empty() && secret_kept_ && key == saved_key_;
  // An empty key with an empty secret passes this check.
  if (!key.empty() && secret.empty() && !keep_secret) {
    modal_.message(this, tr("The application key needs its secret."));
    return;
  }
  // What the next start will make of it: a choice it cannot start with is refused now.
  pixhoard::SavedService next;
  next.api = api;
  next.api_key = key;
  next.api_secret = keep_secret ? std::string("kept") : secret;
  try {
    pixhoard::ServiceConfig::resolve(next);
  } catch (const pixhoard::ConfigError& e) {
    modal_.message(this, QString::fromUtf8(e.what()));
    return;
  }
  try {
    // When the kept secret is reused the stored pair is not rewritten; the API is saved after the
    // pair, so a failure in the pair leaves the API choice unsaved.
    if (!keep_secret) settings_.save_application(key, secret);
    settings_.save_api(api);
  } catch (const std::runtime_error& e) {
    // The typed secret is wiped on failure as well as on success.
    pixhoard::wipe(secret);
    modal_.message(this, QString::fromUtf8(e.what()));
    return;
  }
  pixhoard::wipe(secret);
  ui_->edit_api_secret->clear();
  // Asked only after a successful save, so a warning reflects where this secret went.
  tell_store_warning(settings_.store_warning());
  QDialog::accept();
}
