/*
 * Shows the backup in the host's output folder: the last run, the last check, the failures to
 * retry, the files gone and a one-sentence verdict, with buttons to check the files, repair
 * faults, retry failures, set a daily schedule and open preferences. refresh_archive() reads the
 * index into status_, and set_controls() enables the buttons from status_, report_ and busy(). A
 * check or a repair runs on its own thread, held in check_ or repair_ until its finished signal
 * reaches check_ended() or repair_ended(). A file watcher and a poll timer start a settle timer,
 * which reads the index again only when its fingerprint has changed.
 */
#include "app/backup_overview.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <algorithm>
#include <exception>

#include "app/archive_check_thread.h"
#include "app/archive_repair_thread.h"
#include "app/error_report.h"
#include "app/modal.h"
#include "app/overview_host.h"
#include "app/preferences_dialog.h"
#include "archive/archive_index.h"
#include "schedule/backup_schedule.h"
#include "service/kept_sign_in.h"
#include "ui_backup_overview.h"

namespace {

QString time_text(std::int64_t seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// QLocale's default data-size format uses IEC units, so 1536 bytes read as 1.50 KiB.
QString size_text(std::int64_t bytes) { return QLocale().formattedDataSize(bytes); }

// A run writes the index image by image: it is read again once things have
// settled a little, never more often than this.
constexpr int kSettleMs = 1'000;
// A share tells no watcher of another machine's writes: look this often.
constexpr int kPollMs = 5'000;

// Why the photos not stored are not: the latest reason, and whether there are others.
QString why_not_stored(const std::vector<pixhoard::RunFailure>& not_stored) {
  QString latest;
  bool others = false;
  // Entries without an image key are skipped, and others turns true once a kept reason differs
  // from the one before it. For example, reasons "timeout" then "404" give latest "404" with
  // others true, so the text is "404, and other reasons listed below". Two "timeout" entries give
  // just "timeout", and an empty list gives an empty text.
  for (const pixhoard::RunFailure& failure : not_stored) {
    if (failure.image_key.empty()) continue;
    const QString reason = text(failure.reason);
    others = others || (!latest.isEmpty() && reason != latest);
    latest = reason;
  }
  return others ? BackupOverview::tr("%1, and other reasons listed below").arg(latest) : latest;
}

}  // namespace

BackupOverview::BackupOverview(OverviewHost& host, Modal& modal, QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::BackupOverview>()), host_(host), modal_(modal) {
  // setupUi builds every widget in ui_, and all the lines below use them, so it comes first.
  ui_->setupUi(this);
  // The bar's range holds the check's percentages; repair() sets it to 0..0 while it runs, and
  // repair_ended() puts it back.
  ui_->progress_check->setRange(0, 100);
  using Handler = void (BackupOverview::*)();
  const std::pair<QPushButton*, Handler> buttons[] = {
      {ui_->btn_check, &BackupOverview::check_backup},
      {ui_->btn_cancel_check, &BackupOverview::cancel},
      {ui_->btn_repair, &BackupOverview::repair},
      {ui_->btn_retry_failed, &BackupOverview::retry_failed},
      {ui_->btn_preferences, &BackupOverview::show_preferences},
      {ui_->btn_refresh, &BackupOverview::refresh},
  };
  for (const auto& [button, handler] : buttons) {
    connect(button, &QPushButton::clicked, this, guarded(this, handler));
  }
  connect(ui_->btn_close, &QPushButton::clicked, this, &QWidget::close);
  // toggled, as the mouse, the keyboard and assistive tools all change the
  // box; the window's own changes block it (show_next_run).
  connect(ui_->check_automatic, &QCheckBox::toggled, this, [this](bool on) {
    // An error from turning the schedule on or off is shown here instead of escaping the slot.
    // show_next_run() then reads the schedule back, so the box shows what actually took effect,
    // even after a refusal or an early return.
    try {
      set_automatic(on);
    } catch (...) {
      show_error(modal_, this, std::current_exception());
    }
    show_next_run();
  });
  // The focus starts on the verdict, which a stray key cannot change.
  ui_->lbl_verdict->setFocusPolicy(Qt::StrongFocus);
  // A bold copy of the label's own font, so only the weight changes.
  QFont bold = ui_->lbl_verdict->font();
  bold.setBold(true);
  ui_->lbl_verdict->setFont(bold);
  // Single-shot, and index_touched() never restarts it while it runs, so a burst of reports within
  // a second yields exactly one re-read, one second after the first report.
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, [this] {
    if (busy()) return;  // the check or repair reads it again as it ends
    // Only a changed size or modification time of the database or its -wal file reads the index
    // again; a poll tick with nothing written leaves the view as it is.
    if (index_fingerprint() != fingerprint_) refresh_archive();
  });
  // The poll runs only while the window is shown (showEvent starts it, hideEvent stops it), and
  // each tick only starts the settle timer.
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &BackupOverview::index_touched);
  // The first read also points the file watcher at the folder.
  refresh();
}

// Each thread's destructor asks for a stop and waits. Asking both first lets them wind down side
// by side instead of one after the other. Deleting them here also takes them out of this window's
// children.
BackupOverview::~BackupOverview() {
  if (check_) check_->request_stop();
  if (repair_) repair_->request_stop();
  delete check_;
  delete repair_;
}

// A worker that has finished but has not yet reached check_ended() or repair_ended() no longer
// counts as busy.
bool BackupOverview::busy() const {
  return (check_ && !check_->isFinished()) || (repair_ && !repair_->isFinished());
}

void BackupOverview::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Sized only on the first show on a screen, to fit that screen's available area; later shows
  // keep whatever size the user gave the window.
  if (!sized_ && screen() != nullptr) {
    sized_ = true;
    resize(opening_size(screen()->availableGeometry().size()));
  }
  // The folder may have changed, or a run ended, since it was last shown.
  if (!busy()) refresh();
  // The poll is started after the refresh, so the fingerprint it compares against is already
  // current.
  poll_.start();
  ui_->lbl_verdict->setFocus(Qt::OtherFocusReason);
}

void BackupOverview::keyPressEvent(QKeyEvent* event) {
  // As a dialog does: Escape closes the window, whichever control has the focus.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void BackupOverview::hideEvent(QHideEvent* event) {
  poll_.stop();
  QWidget::hideEvent(event);
}

// wanted is the current size, raised to the minimum. Each side is then capped at the available
// side less 48, but never below the minimum. For example, wanted 900x700 on a 1280x720 area gives
// 900x672. With a minimum height of 700, the height stays 700, taller than the room left for it.
QSize BackupOverview::opening_size(const QSize& available) const {
  // The window manager's frame and title bar come on top of the window.
  constexpr int kFrameAllowance = 48;
  const QSize wanted = size().expandedTo(minimumSize());
  return QSize(std::max(minimumWidth(), std::min(wanted.width(), available.width() - kFrameAllowance)),
               std::max(minimumHeight(), std::min(wanted.height(), available.height() - kFrameAllowance)));
}

// Every watcher and poll report lands here. A settle timer already running is left alone, so
// reports during its second do not push the re-read back.
void BackupOverview::index_touched() {
  if (!settle_.isActive()) settle_.start();
}

// One "path:size:msecs;" part for each of the database and its -wal file that exists. The print is
// empty with no folder or neither file, so an index appearing for the first time differs from it.
QString BackupOverview::index_fingerprint() const {
  if (folder_.isEmpty()) return {};
  const QString database = QString::fromStdString(pixhoard::ArchiveIndex::database_path(folder_.toStdString()));
  QString print;
  for (const QString& path : {database, database + QStringLiteral("-wal")}) {
    const QFileInfo file(path);
    if (!file.exists()) continue;
    print += QStringLiteral("%1:%2:%3;").arg(path).arg(file.size()).arg(
        file.lastModified().toMSecsSinceEpoch());
  }
  return print;
}

// Points the watcher at the current folder. Every old path is dropped first, since the folder may
// have changed, and only paths that exist now are added. While the database or the archive folder
// is missing, the change of the folder that holds it is what reports it.
void BackupOverview::watch_index() {
  if (watcher_ == nullptr) {
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &BackupOverview::index_touched);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &BackupOverview::index_touched);
  }
  const QStringList watched = watcher_->files() + watcher_->directories();
  // QFileSystemWatcher warns on an empty list, hence the checks here and before addPaths.
  if (!watched.isEmpty()) watcher_->removePaths(watched);
  if (folder_.isEmpty()) return;
  const std::string output = folder_.toStdString();
  const QString database = QString::fromStdString(pixhoard::ArchiveIndex::database_path(output));
  QStringList paths;
  // The folders tell of an index made, replaced or given a journal; the
  // files of every write to them.
  for (const QString& path : {folder_, QString::fromStdString(pixhoard::ArchiveIndex::archive_folder(output)),
                              database, database + QStringLiteral("-wal")}) {
    if (QFileInfo::exists(path)) paths.push_back(path);
  }
  if (!paths.isEmpty()) watcher_->addPaths(paths);
}

void BackupOverview::refresh() {
  refresh_archive();
  show_next_run();
}

// A change of folder drops the last check's report, since Repair acts on it. status_ is cleared
// before reading, so a failed read leaves no stale status to enable buttons. The fingerprint is
// taken before the read, so a write during the read still shows as a change at the next settle.
void BackupOverview::refresh_archive() {
  const QString folder = host_.output_folder();
  if (folder != folder_) report_.reset();
  folder_ = folder;
  status_.reset();
  fingerprint_ = index_fingerprint();
  watch_index();
  // With no folder set, the message shows the folder empty; with an index missing, it names the
  // folder.
  if (folder_.isEmpty() || !pixhoard::ArchiveIndex::exists(folder_.toStdString())) {
    show_no_archive(tr("No backup in %1 yet: choose the output folder and fetch albums into it.")
                        .arg(folder_));
    return;
  }
  try {
    status_ = pixhoard::read_archive_status(folder_.toStdString());
  } catch (const pixhoard::ArchiveIndexError& e) {
    show_no_archive(tr("The backup's index in %1 cannot be read: %2").arg(folder_, text(e.what())));
    return;
  }
  show_status(*status_);
}

// The verdict label carries the reason; the archive label gets it too but stays hidden. The run
// and check labels and both lists are cleared, so nothing from an earlier folder remains.
void BackupOverview::show_no_archive(const QString& why) {
  ui_->lbl_verdict->setText(why);
  ui_->lbl_archive->setText(why);
  ui_->lbl_archive->hide();
  for (QLabel* label : {ui_->lbl_run_started, ui_->lbl_run_end, ui_->lbl_run_counts, ui_->lbl_last_check}) {
    label->clear();
  }
  ui_->list_failures->clear();
  ui_->list_gone->clear();
  // status_ is empty on this path, so Check, Repair and Retry stay off.
  set_controls();
}

void BackupOverview::show_status(const pixhoard::ArchiveStatus& status) {
  QString archive = tr("Backup in %1").arg(folder_);
  if (status.account) {
    archive += tr(" of %1 (API %2)").arg(text(status.account->user), text(status.account->protocol));
  }
  ui_->lbl_archive->setText(archive);
  ui_->lbl_archive->show();
  show_verdict(status);
  if (!status.last_run) {
    ui_->lbl_run_started->setText(tr("No run yet."));
    ui_->lbl_run_end->clear();
    ui_->lbl_run_counts->clear();
  } else {
    const pixhoard::RunRecord& run = *status.last_run;
    // A full run notes after its start time that every album was listed again.
    ui_->lbl_run_started->setText(time_text(run.started) + (run.full ? tr(" (every album listed again)") : QString()));
    QString end;
    // A run with no end time is told first, whatever its outcome. An ended run reads as Finished,
    // as Stopped (with the images never tried when there are any) or, otherwise, as failed with
    // its reason.
    if (!run.ended) {
      end = tr("Did not end: stopped hard, or still running.");
    } else if (run.outcome == pixhoard::RunOutcome::Finished) {
      end = tr("Finished at %1.").arg(time_text(*run.ended));
    } else if (run.outcome == pixhoard::RunOutcome::Stopped) {
      end = tr("Stopped at %1.").arg(time_text(*run.ended));
      if (status.not_tried && *status.not_tried > 0) {
        end += QLatin1Char(' ') + tr("Images never tried: %1. Fetch again to finish.").arg(*status.not_tried);
      }
    } else {
      end = tr("Failed at %1: %2").arg(time_text(*run.ended), text(run.failure));
    }
    ui_->lbl_run_end->setText(end);
    ui_->lbl_run_counts->setText(tr("%1 stored, %2 skipped, %3 failed, %4")
                                     .arg(run.stored)
                                     .arg(run.skipped)
                                     .arg(run.failed)
                                     .arg(size_text(run.bytes)));
  }
  if (!status.last_check) {
    ui_->lbl_last_check->setText(tr("Never checked."));
  } else {
    const pixhoard::CheckRecord& check = *status.last_check;
    // A clean check reads differently when photos are missing from the store. For example, 120
    // whole files and 3 photos not stored read "the 120 stored files are whole; photos not stored:
    // 3". A check with faults lists its four counts instead.
    const std::size_t not_stored = pixhoard::photos_not_stored(status);
    // Whole speaks of the stored files only, beside the photos never stored.
    ui_->lbl_last_check->setText(
        check.clean() ? (not_stored == 0 ? tr("%1: %2 files whole.").arg(time_text(check.ended)).arg(check.files)
                                         : tr("%1: the %2 stored files are whole; photos not stored: %3.")
                                               .arg(time_text(check.ended))
                                               .arg(check.files)
                                               .arg(not_stored))
                      : tr("%1: %2 missing, %3 damaged, %4 sidecars missing, %5 unreadable.")
                            .arg(time_text(check.ended))
                            .arg(check.missing)
                            .arg(check.damaged)
                            .arg(check.sidecars_missing)
                            .arg(check.sidecars_unreadable));
  }
  ui_->list_failures->clear();
  // Each failure worth retrying shows as "subject: reason"; the same list decides whether Retry is
  // enabled.
  for (const pixhoard::RunFailure& failure : pixhoard::failures_to_retry(status)) {
    ui_->list_failures->addItem(text(pixhoard::failure_subject(failure)) + QStringLiteral(": ") +
                                text(failure.reason));
  }
  ui_->list_gone->clear();
  // A gone file shows since when it has been gone, when the index knows that.
  for (const pixhoard::IndexedImage& image : status.gone) {
    ui_->list_gone->addItem(
        image.gone_since ? tr("%1 (gone since %2)").arg(text(image.local_path), time_text(*image.gone_since))
                         : text(image.local_path));
  }
  set_controls();
}

// Builds one sentence for each problem, in a fixed order: photos not stored, albums not listed,
// how the last run ended, and a check with faults. With no problem, the backup is called complete.
// Otherwise, a closing sentence names when the last run without failures ended, or says there was
// none.
void BackupOverview::show_verdict(const pixhoard::ArchiveStatus& status) {
  if (!status.last_run) {
    ui_->lbl_verdict->setText(tr("No run is recorded in this backup yet: fetch albums into it."));
    return;
  }
  QStringList told;
  const std::size_t photos = pixhoard::photos_not_stored(status);
  const std::size_t albums = pixhoard::albums_not_listed(status);
  if (photos > 0) {
    told << tr("Photos the service has that are not stored here: %1. They failed to download (%2): "
               "try the failed ones again.")
                .arg(photos)
                .arg(why_not_stored(status.not_stored));
  }
  if (albums > 0) {
    told << tr("Albums that could not be listed, so their photos are not stored either: %1.").arg(albums);
  }
  const pixhoard::RunRecord& run = *status.last_run;
  // An unended run is told before its outcome is looked at, as in show_status().
  if (!run.ended) {
    told << tr("The last run did not end: it was stopped hard, or it is still running.");
  } else if (run.outcome == pixhoard::RunOutcome::Stopped) {
    told << (status.not_tried && *status.not_tried > 0
                 ? tr("The last run was stopped; images never tried: %1. Fetch again to finish.")
                       .arg(*status.not_tried)
                 : tr("The last run was stopped: Fetch again to finish."));
  } else if (run.outcome == pixhoard::RunOutcome::Failed) {
    told << tr("The last run failed: %1").arg(text(run.failure));
  }
  if (status.last_check && !status.last_check->clean()) {
    told << tr("The last check found stored files missing or damaged: check the backup and repair it.");
  }
  if (told.isEmpty()) {
    ui_->lbl_verdict->setText(tr("Complete: every photo the service listed is stored here (last run %1).")
                                  .arg(time_text(run.ended.value_or(run.started))));
    return;
  }
  // For the last complete run, its start stands in when it has no end time.
  const std::optional<pixhoard::RunRecord>& good = status.last_complete;
  told << (good ? tr("The last run without failures ended %1.").arg(time_text(good->ended.value_or(good->started)))
                : tr("No run has gone through without failures yet."));
  ui_->lbl_verdict->setText(told.join(QLatin1Char(' ')));
}

// Builds a fresh schedule view from the user's schedule files and systemctl on each call, so it
// shows changes made outside the window as well.
void BackupOverview::show_next_run() {
  const pixhoard::Systemctl systemctl;
  const pixhoard::BackupSchedule schedule(pixhoard::ScheduleFiles::for_user(), systemctl);
  // The box is usable only when the folder holds a readable index, since set_automatic() schedules
  // a fetch into folder_.
  ui_->check_automatic->setEnabled(status_.has_value());
  // What the file says is shown, not acted upon.
  const QSignalBlocker quiet(ui_->check_automatic);
  // The blocker above lasts to the end of this function, so the setChecked calls here never reach
  // set_automatic().
  QString warning;
  try {
    const std::optional<pixhoard::Schedule> current = schedule.current();
    ui_->check_automatic->setChecked(current.has_value());
    ui_->check_automatic->setText(current ? tr("On, %1").arg(text(pixhoard::schedule_text(*current)))
                                          : tr("&Back up every day at 02:30"));
    const std::optional<QDateTime> next = schedule.next_run(QDateTime::currentDateTime());
    ui_->lbl_next_run->setText(next ? next->toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                    : tr("None: automatic backups are off."));
    // The kept sign-in is looked at only when a schedule is on and the host keeps sign-ins. A
    // store that cannot be read becomes a warning, not an error.
    pixhoard::KeptSignIn* sign_in = current ? host_.kept_sign_in() : nullptr;
    if (sign_in != nullptr) {
      try {
        if (!sign_in->has_sign_in()) {
          warning = tr("No sign-in is kept, so the scheduled run will fail: log in once (Login in the "
                       "main window, or pixhoard-cli login).");
        }
      } catch (const pixhoard::SignInStoreError& e) {
        warning = tr("Whether a sign-in is kept cannot be read, so the scheduled run may fail: %1")
                      .arg(text(e.what()));
      }
    }
  } catch (const pixhoard::ScheduleError& e) {
    // A schedule that cannot be read shows as on, with the error in place of the next run, so
    // unticking the box calls turn_off().
    ui_->check_automatic->setChecked(true);
    ui_->lbl_next_run->setText(text(e.what()));
  }
  // The warning is set on every call, so it disappears once its cause is gone.
  ui_->lbl_schedule_warning->setText(warning);
  ui_->lbl_schedule_warning->setVisible(!warning.isEmpty());
}

// Turning off needs nothing else. Turning on installs a daily run of pixhoard-cli fetch into this
// folder. Each early return leaves the schedule as it was, and the slot's show_next_run() then
// unticks the box again.
void BackupOverview::set_automatic(bool on) {
  const pixhoard::Systemctl systemctl;
  pixhoard::BackupSchedule schedule(pixhoard::ScheduleFiles::for_user(), systemctl);
  if (!on) {
    schedule.turn_off();
    return;
  }
  // With no kept sign-in store, nothing is scheduled.
  if (host_.kept_sign_in() == nullptr) {
    modal_.message(this, tr("Automatic backups on the 1.1.1 API need the password from a file or "
                            "a command: set them up with pixhoard-cli schedule."));
    return;
  }
  // The command line installed beside this program, else the one on the PATH.
  QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/pixhoard-cli");
  // isExecutable() is also false when no such file exists beside the program.
  if (!QFileInfo(program).isExecutable()) {
    program = QStandardPaths::findExecutable(QStringLiteral("pixhoard-cli"));
  }
  if (program.isEmpty()) {
    modal_.message(this, tr("pixhoard-cli, which runs the automatic backups, is not installed."));
    return;
  }
  // The folder as it is at the moment of ticking is what the scheduled command keeps.
  pixhoard::ScheduledCommand command;
  command.program = program.toStdString();
  // As pixhoard-cli schedule makes it, the periodic check of every file included.
  command.arguments = {"fetch", "--all", "-o", folder_.toStdString(), "--verify-every",
                       std::to_string(pixhoard::kScheduledCheckDays)};
  // The service's settings the window was started with, for the run; the
  // environment file is the user's alone.
  pixhoard::EnvironmentValues environment;
  for (const char* name : {"PIXHOARD_API", "PIXHOARD_API_HOST", "PIXHOARD_API_KEY", "PIXHOARD_API_SECRET",
                           "PIXHOARD_HTTPS_PORT", "PIXHOARD_HTTP_PORT", "PIXHOARD_CA_FILE"}) {
    const QByteArray value = qgetenv(name);
    // Only variables that are set and not empty are passed on. With none, the command names no
    // environment file.
    if (!value.isEmpty()) environment.emplace_back(name, value.toStdString());
  }
  if (!environment.empty()) command.environment_file = schedule.files().environment_file;
  const pixhoard::Schedule daily{pixhoard::Schedule::Every::Day, 1, 2, 30};
  const pixhoard::BackupSchedule::Applied applied = schedule.set(daily, command, environment);
  // Without a user manager nothing is installed, and the user gets a crontab line to add by hand.
  if (!applied.user_manager) {
    modal_.message(this, tr("No systemd user manager runs here (%1), so nothing was turned on. "
                            "Add this line to your crontab (crontab -e) instead:\n%2")
                             .arg(text(applied.why_no_manager), text(applied.crontab_line)));
  }
}

// Check needs an index and no running worker. Repair also needs a report with faults from a check
// made since the last folder change or repair. Retry needs failures to retry, and Cancel works
// only while a worker runs. status_ is dereferenced only once archive is true, through the
// short-circuit of &&.
void BackupOverview::set_controls() {
  const bool running = busy();
  const bool archive = status_.has_value();
  ui_->btn_check->setEnabled(archive && !running);
  ui_->btn_cancel_check->setEnabled(running);
  ui_->btn_repair->setEnabled(archive && !running && report_ && !report_->clean());
  ui_->btn_retry_failed->setEnabled(archive && !running && !pixhoard::failures_to_retry(*status_).empty());
  ui_->btn_refresh->setEnabled(!running);
}

void BackupOverview::check_backup() {
  if (busy() || !status_) return;
  // The earlier report is dropped first, so Repair stays off until this check ends.
  report_.reset();
  ui_->list_problems->clear();
  ui_->progress_check->setValue(0);
  ui_->lbl_check_result->setText(tr("Checking every file of the backup…"));
  // Parented to the window, and held in check_ until check_ended() hands it to deleteLater.
  auto* thread = new ArchiveCheckThread(folder_, this);
  connect(thread, &ArchiveCheckThread::progress, ui_->progress_check, &QProgressBar::setValue);
  connect(thread, &QThread::finished, this, guarded(this, &BackupOverview::check_ended));
  check_ = thread;
  thread->start();
  // Called after start(), so busy() is already true and Check is disabled while the thread runs.
  set_controls();
}

// Only asks for a stop. The buttons and texts change when the worker's finished signal reaches
// check_ended() or repair_ended().
void BackupOverview::cancel() {
  if (check_) check_->request_stop();
  if (repair_) repair_->request_stop();
}

void BackupOverview::check_ended() {
  // check_ is cleared first, so busy() is false for the refresh and set_controls() below. The
  // QPointer covers a worker that is already gone. deleteLater keeps the object readable for the
  // rest of this call.
  const QPointer<ArchiveCheckThread> thread = check_;
  check_ = nullptr;
  if (!thread) return;
  thread->deleteLater();
  // A stop is told first. Otherwise, a missing report means the index could not be opened or read,
  // and error() says why.
  if (thread->stopped()) {
    ui_->lbl_check_result->setText(tr("Check cancelled."));
  } else if (!thread->report()) {
    ui_->lbl_check_result->setText(tr("The check could not read the index: %1").arg(thread->error()));
  } else {
    report_ = thread->report();
    const pixhoard::VerifyReport& report = *report_;
    std::size_t missing = 0;
    for (const pixhoard::FileCheck& check : report.problems) {
      // Missing results are counted, and every other problem counts as damaged in the summary. For
      // example, 5 problems with 2 missing read "2 missing, 3 damaged".
      missing += check.result == pixhoard::FileCheck::Result::Missing ? 1 : 0;
      ui_->list_problems->addItem(QStringLiteral("%1: %2 (%3)")
                                      .arg(QString::fromUtf8(pixhoard::check_result_name(check.result)),
                                           text(check.image.local_path), text(check.detail)));
    }
    for (const pixhoard::SidecarFinding& finding : report.sidecar_findings) {
      ui_->list_problems->addItem(tr("sidecar %1: %2 (%3)")
                                      .arg(QString::fromUtf8(pixhoard::sidecar_state_name(finding.state)),
                                           text(finding.sidecar.local_path), text(finding.detail)));
    }
    QString result = tr("Checked %1 files, %2: %3 missing, %4 damaged.")
                         .arg(report.files)
                         .arg(size_text(report.bytes))
                         .arg(missing)
                         .arg(report.problems.size() - missing);
    // Sidecars are summed up only when the check saw any.
    if (report.sidecars > 0) {
      result += tr(" Sidecars: %1 checked, %2 missing, %3 edited, %4 unreadable.")
                    .arg(report.sidecars)
                    .arg(report.sidecar_count(pixhoard::SidecarState::Missing))
                    .arg(report.sidecar_count(pixhoard::SidecarState::Changed))
                    .arg(report.sidecar_count(pixhoard::SidecarState::Unreadable));
    }
    // What is not stored is read again first: whole speaks of the stored files only.
    refresh_archive();
    // With the status unreadable after the re-read, not_stored counts as 0, and a clean check then
    // says the backup is whole.
    const std::size_t not_stored = status_ ? pixhoard::photos_not_stored(*status_) : 0;
    if (!report.clean()) {
      result += tr(" Repair fetches what is at fault again.");
    } else if (not_stored == 0) {
      result += tr(" The backup is whole.");
    } else {
      result += tr(" The stored files are whole, but photos the service has are not stored: %1 "
                   "(see Not stored yet).")
                    .arg(not_stored);
    }
    // The reason the check is not in the index's record is appended, so the user sees it even when
    // the check itself went well.
    if (!thread->not_recorded().isEmpty()) result += QLatin1Char(' ') + thread->not_recorded();
    ui_->lbl_check_result->setText(result);
    // Set to 100 here, since the last progress report may have been below 100.
    ui_->progress_check->setValue(100);
  }
  set_controls();
}

void BackupOverview::repair() {
  // Repair acts only on a check's report that has faults, and never while a worker runs.
  if (busy() || !report_ || report_->clean()) return;
  if (host_.download_running()) {
    modal_.message(this, tr("A backup is running in the main window: repair once it has ended."));
    return;
  }
  std::unique_ptr<pixhoard::ArchiveRepair> repair;
  try {
    // Opening the repair takes the folder's lock. A failure to open is told, and nothing is
    // changed.
    repair = std::make_unique<pixhoard::ArchiveRepair>(folder_.toStdString(), *report_);
  } catch (const pixhoard::ArchiveIndexError& e) {
    modal_.message(this, text(e.what()) + tr(" Nothing was repaired."));
    return;
  }
  std::optional<RepairSignIn> signed_in;
  // A sign-in is asked of the host only when albums must be fetched again.
  if (!repair->album_keys().empty()) {
    signed_in = host_.sign_in_for_repair();
    if (!signed_in) return;  // the repair lets go of the folder, nothing moved
  }
  // Without albums to fetch, the thread gets an empty fetch and no source, so it only puts back
  // what is aside and checks the faults again.
  RepairSignIn parts = signed_in ? std::move(*signed_in) : RepairSignIn{};
  ui_->list_problems->clear();
  // A range of 0..0 makes the bar a busy indicator, since the repair reports no percentage.
  ui_->progress_check->setRange(0, 0);
  ui_->lbl_check_result->setText(tr("Repairing: fetching the albums at fault again…"));
  auto* thread = new ArchiveRepairThread(std::move(repair), std::move(parts.fetch),
                                         std::move(parts.source), this);
  connect(thread, &QThread::finished, this, guarded(this, &BackupOverview::repair_ended));
  repair_ = thread;
  thread->start();
  set_controls();
}

void BackupOverview::repair_ended() {
  // Same order as in check_ended(): the pointer is cleared before busy() is used, and the object
  // is deleted later.
  const QPointer<ArchiveRepairThread> thread = repair_;
  repair_ = nullptr;
  if (!thread) return;
  thread->deleteLater();
  ui_->progress_check->setRange(0, 100);
  // The findings are used: a new check says what holds now.
  report_.reset();
  // No result means run() caught an error. The status is still read again, as the index shows it
  // after the repair.
  if (!thread->result()) {
    ui_->lbl_check_result->setText(tr("The repair stopped: %1").arg(text(thread->error())));
    refresh();
    return;
  }
  const pixhoard::RepairResult& result = *thread->result();
  std::size_t repaired = 0;
  for (const pixhoard::RepairedFile& file : result.files) {
    repaired += file.whole ? 1 : 0;
    ui_->list_problems->addItem((file.whole ? tr("repaired: %1 (%2)") : tr("not repaired: %1 (%2)"))
                                    .arg(text(file.check.image.local_path), text(file.check.detail)));
  }
  for (const pixhoard::RepairedSidecar& sidecar : result.sidecars) {
    repaired += sidecar.whole ? 1 : 0;
    ui_->list_problems->addItem(
        (sidecar.whole ? tr("repaired: sidecar %1 (%2)") : tr("not repaired: sidecar %1 (%2)"))
            .arg(text(sidecar.finding.sidecar.local_path), text(sidecar.finding.detail)));
  }
  // Files and sidecars count alike. For example, 4 files and 1 sidecar with 3 whole read "Repaired
  // 3 of 5".
  const std::size_t faults = result.files.size() + result.sidecars.size();
  ui_->lbl_check_result->setText(result.all_whole()
                                     ? tr("Repaired: all %1 whole again.").arg(faults)
                                     : tr("Repaired %1 of %2; the others are listed.").arg(repaired).arg(faults));
  ui_->progress_check->setValue(100);
  // The repair changed the index, and busy() is already false, so the status and buttons are read
  // again.
  refresh();
}

// Hands the albums of the retryable failures to the host, which fetches them again; with no status
// or no failures, nothing happens.
void BackupOverview::retry_failed() {
  if (!status_) return;
  const std::vector<pixhoard::RunFailure> failures = pixhoard::failures_to_retry(*status_);
  if (failures.empty()) return;
  host_.fetch_again(pixhoard::failed_album_keys(failures));
}

void BackupOverview::show_preferences() {
  // A fresh ServiceSettings for each opening. A sign-out in the dialog is passed on to the host
  // through the callback.
  pixhoard::ServiceSettings settings(choose_secret_store_);
  PreferencesDialog dialog(settings, host_.kept_sign_in(), modal_, [this] { host_.signed_out(); }, this);
  modal_.exec_dialog(dialog);
}
