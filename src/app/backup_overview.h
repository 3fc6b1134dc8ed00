#pragma once
// The backup overview, a window of its own beside the main one: what the
// output folder's archive holds, read from its index without signing in (the
// last run, its failures, the files gone from the service), "Check backup"
// off the window's thread with its progress and a Cancel, "Repair" of what the
// check found, and Preferences.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "archive/archive_status.h"
#include "archive/archive_verify.h"
#include "service/service_settings.h"

namespace Ui {
class BackupOverview;
}
class ArchiveCheckThread;
class ArchiveRepairThread;
class Modal;
class OverviewHost;

class BackupOverview : public QWidget {
  Q_OBJECT

 public:
  // `host` and `modal` outlive the window.
  BackupOverview(OverviewHost& host, Modal& modal, QWidget* parent = nullptr);
  // Stops a check or a repair and waits for it.
  ~BackupOverview() override;

  const Ui::BackupOverview& form() const { return *ui_; }

  // Reads the output folder's index again.
  void refresh();
  // The error box of a handler's error goes through it.
  Modal& modal() const { return modal_; }
  // Whether a check or a repair is running.
  bool busy() const;
  // Where Preferences keep the application secret (a test's own store).
  void set_secret_store(pixhoard::SecretStoreChooser choose) { choose_secret_store_ = std::move(choose); }
  // Preferences, shown modally.
  void show_preferences();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void show_status(const pixhoard::ArchiveStatus& status);
  void show_no_archive(const QString& why);
  // The automatic backup: the timer's schedule and its next run.
  void show_next_run();
  void set_automatic(bool on);
  void set_controls();
  void check_backup();
  void cancel();
  void check_ended();
  void repair();
  void repair_ended();
  void retry_failed();

  const std::unique_ptr<Ui::BackupOverview> ui_;
  OverviewHost& host_;
  Modal& modal_;
  QString folder_;
  std::optional<pixhoard::ArchiveStatus> status_;
  // The latest check's findings, until a repair has used them.
  std::optional<pixhoard::VerifyReport> report_;
  QPointer<ArchiveCheckThread> check_;
  QPointer<ArchiveRepairThread> repair_;
  pixhoard::SecretStoreChooser choose_secret_store_;
};
