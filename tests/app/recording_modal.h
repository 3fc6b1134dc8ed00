#pragma once
// The test form of the modal seam: records every call with its exact text and
// answers from queues that the test fills beforehand.

#include <gtest/gtest.h>

#include <QDialog>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/modal.h"

class RecordingModal : public Modal {
 public:
  struct Call {
    // "message", "error", "confirm", "choose_directory", "open_url", "ask_sign_in_code",
    // "job_report" (its title, counts and failures, a line each), "dialog" (its title),
    // "desktop_notice" (its summary and body)
    std::string kind;
    QString text;  // the text shown, the starting folder, or the URL
  };

  std::vector<Call> calls;
  std::deque<bool> confirm_answers;
  std::deque<std::optional<QString>> directory_answers;
  std::deque<bool> open_url_answers;
  // Each answers one sign-in dialog: given the page, the code typed (nullopt: Cancel).
  std::deque<std::function<std::optional<QString>(const QUrl& page)>> sign_in_answers;
  // Each answers one dialog of the program's own: fills it in as a user would
  // and says whether it is accepted.
  std::deque<std::function<bool(QDialog& dialog)>> dialog_answers;

  void message(QWidget*, const QString& text) override { calls.push_back({"message", text}); }
  void error(QWidget*, const QString& text) override { calls.push_back({"error", text}); }

  bool confirm(QWidget*, const QString& text) override {
    calls.push_back({"confirm", text});
    return next(confirm_answers, false);
  }

  std::optional<QString> choose_directory(QWidget*, const QString& start) override {
    calls.push_back({"choose_directory", start});
    if (directory_answers.empty()) {
      ADD_FAILURE() << "a folder chooser came that the test did not expect";
      return std::nullopt;
    }
    const bool chosen = directory_answers.front().has_value();
    const QString path = directory_answers.front().value_or(QString());
    directory_answers.pop_front();
    if (!chosen) return std::nullopt;
    return path;
  }

  bool open_url(const QUrl& url) override {
    calls.push_back({"open_url", url.toString()});
    return next(open_url_answers, false);
  }

  std::optional<QString> ask_sign_in_code(QWidget*, const QUrl& page) override {
    calls.push_back({"ask_sign_in_code", page.toString()});
    if (sign_in_answers.empty()) {
      ADD_FAILURE() << "a sign-in dialog came that the test did not expect";
      return std::nullopt;
    }
    const auto answer = std::move(sign_in_answers.front());
    sign_in_answers.pop_front();
    return answer(page);
  }

  void job_report(QWidget*, const JobReportText& report) override {
    calls.push_back({"job_report", report.title + QLatin1Char('\n') + report.counts + QLatin1Char('\n') +
                                       report.failures});
  }

  bool exec_dialog(QDialog& dialog) override {
    calls.push_back({"dialog", dialog.windowTitle()});
    if (dialog_answers.empty()) {
      ADD_FAILURE() << "a dialog came that the test did not expect";
      return false;
    }
    const auto answer = std::move(dialog_answers.front());
    dialog_answers.pop_front();
    dialog.setResult(QDialog::Rejected);
    // OK pressed: the dialog's own accept() may still refuse, as on a screen.
    if (answer(dialog)) dialog.accept();
    return dialog.result() == QDialog::Accepted;
  }

  void desktop_notice(const pixhoard::notify::DesktopNotice& notice) override {
    calls.push_back({"desktop_notice", QString::fromStdString(notice.summary + "\n" + notice.body)});
  }

  // The texts of the calls of one kind, in order.
  std::vector<QString> texts(const std::string& kind) const {
    std::vector<QString> out;
    for (const Call& call : calls) {
      if (call.kind == kind) out.push_back(call.text);
    }
    return out;
  }

 private:
  static bool next(std::deque<bool>& answers, bool fallback) {
    if (answers.empty()) {
      ADD_FAILURE() << "a modal call came that the test did not expect";
      return fallback;
    }
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// The recorder that the application object of the test program reports to.
RecordingModal& application_modal();
