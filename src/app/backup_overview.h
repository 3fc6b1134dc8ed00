#pragma once
// The backup overview, a window of its own beside the main one: what the
// output folder's archive holds, read from its index without signing in (a
// verdict first, the last run, the photos no run has stored yet, the files
// gone from the service), read again whenever a run changes the index (from
// this window or any other process), "Check backup"
// off the window's thread with its progress and a Cancel, "Repair" of what the
// check found, and Preferences.

#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include "archive/archive_status.h"
#include "archive/archive_verify.h"
#include "service/service_settings.h"

namespace Ui {
class BackupOverview;
}
class QFileSystemWatcher;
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

  // Reads the output folder's index and the automatic backup again.
  void refresh();
  // The size the window opens at on a screen whose free area is `available`:
  // as laid out, but never larger than the screen (the rest scrolls).
  QSize opening_size(const QSize& available) const;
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
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The index alone, as a run changes it.
  void refresh_archive();
  // A run may have changed the index: read it again soon, at most every so often.
  void index_touched();
  void watch_index();
  // What the index's files look like on disk now: a run that wrote them changed it.
  QString index_fingerprint() const;
  void show_status(const pixhoard::ArchiveStatus& status);
  void show_verdict(const pixhoard::ArchiveStatus& status);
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
  // A run's end seen from here: the index's files watched (quick, on a local
  // disk), and looked at now and then (a share, where nobody tells).
  QFileSystemWatcher* watcher_ = nullptr;
  QTimer settle_;
  QTimer poll_;
  QString fingerprint_;
  bool sized_ = false;
};
