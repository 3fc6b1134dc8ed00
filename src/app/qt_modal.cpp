/*
 * Implements the Modal seam with Qt's dialogs: every call blocks in exec() until the user closes
 * the window, and message boxes and job reports are written to the status log before they are
 * shown. Cancelled choosers return nothing rather than an empty value.
 */
#include "app/qt_modal.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QMessageBox>

#include "app/directory_dialog.h"
#include "app/job_report_dialog.h"
#include "app/sign_in_dialog.h"
#include "app/status_log.h"

namespace {

// Boxes carry the application's title, as the platform's simple boxes do.
int show_box(QWidget* parent, QMessageBox::Icon icon, const QString& text,
             QMessageBox::StandardButtons buttons) {
  // Logged before exec(), so a script reading standard error sees the text while the box still
  // waits.
  qCInfo(lcStatus).noquote() << "Message:" << text;
  QMessageBox box(icon, QCoreApplication::applicationName(), text, buttons, parent);
  return box.exec();
}

}  // namespace

void QtModal::message(QWidget* parent, const QString& text) {
  show_box(parent, QMessageBox::NoIcon, text, QMessageBox::Ok);
}

void QtModal::error(QWidget* parent, const QString& text) {
  show_box(parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

bool QtModal::confirm(QWidget* parent, const QString& text) {
  // Any result other than Yes, such as a box closed with Escape, counts as no.
  return show_box(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

std::optional<QString> QtModal::choose_directory(QWidget* parent, const QString& start) {
  DirectoryDialog dialog(*this, start, parent);
  // A cancelled chooser gives nothing; only an accepted one yields its name.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.accepted_name();
}

bool QtModal::open_url(const QUrl& url) { return QDesktopServices::openUrl(url); }

std::optional<QString> QtModal::ask_sign_in_code(QWidget* parent, const QUrl& page) {
  SignInDialog dialog(page, parent);
  // code() holds six digits here, since OK stays off until the box has them.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.code();
}

void QtModal::job_report(QWidget* parent, const JobReportText& report) {
  // Title and counts are logged before the report blocks.
  qCInfo(lcStatus).noquote() << report.title << report.counts;
  JobReportDialog dialog(report, parent);
  dialog.exec();
}

bool QtModal::exec_dialog(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

void QtModal::desktop_notice(const pixhoard::notify::DesktopNotice& notice) {
  // Where no session bus or notification service is, the window says it anyway.
  pixhoard::notify::send_desktop_notice(notice);
}
