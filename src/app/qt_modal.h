#pragma once
// The real modal seam: Qt's message boxes, our folder chooser and sign-in dialog, the desktop's browser.

#include "app/modal.h"

class QtModal : public Modal {
 public:
  void message(QWidget* parent, const QString& text) override;
  void error(QWidget* parent, const QString& text) override;
  bool confirm(QWidget* parent, const QString& text) override;
  std::optional<QString> choose_directory(QWidget* parent, const QString& start) override;
  bool open_url(const QUrl& url) override;
  std::optional<QString> ask_sign_in_code(QWidget* parent, const QUrl& page) override;
  void job_report(QWidget* parent, const JobReportText& report) override;
  bool exec_dialog(QDialog& dialog) override;
  void desktop_notice(const pixhoard::notify::DesktopNotice& notice) override;
};
