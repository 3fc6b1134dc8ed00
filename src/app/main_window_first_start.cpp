// A first start: without the service's API key nothing can be signed in, so
// the empty album list makes way for a note that says what the service needs,
// where to get it and, with a button, where to enter it. The note lies over
// the list, which stays where it is and is empty until a sign-in; a key saved
// in Preferences then opens the window again with it.

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/backup_overview.h"
#include "app/error_report.h"
#include "app/main_window.h"
#include "app/modal.h"
#include "app/preferences_dialog.h"
#include "ui_main_window.h"

void MainWindow::show_first_start_note() {
  auto* note = new QFrame(form_);
  note->setObjectName(QStringLiteral("first_start_note"));
  note->setFrameShape(QFrame::StyledPanel);
  note->setAutoFillBackground(true);
  note->setGeometry(ui_->edit_filter->x(), ui_->edit_filter->y(), ui_->lst_albums->width(),
                    ui_->lst_albums->geometry().bottom() + 1 - ui_->edit_filter->y());
  auto* layout = new QVBoxLayout(note);
  auto* title = new QLabel(tr("Pixhoard needs an API key"), note);
  title->setObjectName(QStringLiteral("lbl_first_start_title"));
  title->setStyleSheet(QStringLiteral("font: bold 13px \"MS Sans Serif\";"));
  auto* text = new QLabel(
      tr("SmugMug's current API needs an API key and its secret, which SmugMug gives you for "
         "Pixhoard.\n\n"
         "1. In your SmugMug account's settings, open the page for API keys and apply for a key; "
         "the key's page shows its secret too.\n\n"
         "2. Enter the key and the secret in Preferences.\n\n"
         "3. Press Login: SmugMug's page opens in your browser, where you allow Pixhoard to read "
         "your albums. Then choose albums and a folder, and press Fetch."),
      note);
  text->setObjectName(QStringLiteral("lbl_first_start"));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setStyleSheet(QStringLiteral("font: 13px \"MS Sans Serif\";"));
  auto* button = new QPushButton(tr("Enter the key in &Preferences…"), note);
  button->setObjectName(QStringLiteral("btn_first_start_preferences"));
  button->setAutoDefault(false);
  button->setStyleSheet(QStringLiteral("font: 13px \"MS Sans Serif\";"));
  layout->addWidget(title);
  layout->addWidget(text, 1);
  layout->addWidget(button);
  connect(button, &QPushButton::clicked, this, guarded(this, &MainWindow::open_preferences));
  note->show();
  note->raise();
  // The list's place in the Tab order is the note's while it covers the list.
  setTabOrder(ui_->edit_filter, button);
  setTabOrder(button, ui_->lst_albums);
  ui_->edit_filter->setEnabled(false);
  ui_->lst_albums->setEnabled(false);
  // What a new user's first key press reaches.
  button->setFocus();
  first_start_note_ = note;
}

bool MainWindow::may_reopen() const {
  return !listing() && !downloading_ && !(overview_ && overview_->busy());
}

void MainWindow::open_preferences() {
  pixhoard::ServiceSettings settings(choose_secret_store_);
  PreferencesDialog dialog(settings, account_->kept_sign_in(), modal_, [this] {
    clear_albums();
    show_signed_in_user(QString());
  }, this);
  if (!modal_.exec_dialog(dialog)) return;
  // A window that started with a key keeps it to the next start, as the
  // command line does; one without has nothing to lose by opening again.
  if (key_at_hand() || !may_reopen()) return;
  reopen_requested_ = true;
  close();
}
