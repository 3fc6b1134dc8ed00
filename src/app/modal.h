#pragma once
// Everything the windows show modally goes through here, so tests can see the
// exact texts and answer for the user.

#include <QString>
#include <QUrl>
#include <optional>

#include "app/job_report_text.h"
#include "notify/desktop_notice.h"

class QDialog;
class QWidget;

class Modal {
 public:
  virtual ~Modal() = default;

  // A simple message box with one OK button.
  virtual void message(QWidget* parent, const QString& text) = 0;
  // The application's standard error box.
  virtual void error(QWidget* parent, const QString& text) = 0;
  // A Yes/No question; true for Yes.
  virtual bool confirm(QWidget* parent, const QString& text) = 0;
  // The folder chooser, starting at `start`: the accepted name, or nullopt on Cancel.
  virtual std::optional<QString> choose_directory(QWidget* parent, const QString& start) = 0;
  // Opens the URL in the user's web browser; false when no browser could be started.
  virtual bool open_url(const QUrl& url) = 0;
  // The sign-in dialog for the service's page `page`: the six digits typed,
  // or nullopt on Cancel.
  virtual std::optional<QString> ask_sign_in_code(QWidget* parent, const QUrl& page) = 0;
  // The end of a backup that went on past failed images: counts and failures.
  virtual void job_report(QWidget* parent, const JobReportText& report) = 0;
  // A dialog of the program's own (Preferences), shown modally; true when accepted.
  virtual bool exec_dialog(QDialog& dialog) = 0;
  // A notification on the desktop (D-Bus), not modal, but the user's to see.
  virtual void desktop_notice(const pixhoard::notify::DesktopNotice& notice) = 0;
};
