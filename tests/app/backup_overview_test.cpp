// The backup overview, from the output folder's index alone (no sign-in):
// what it shows for each state an archive can be in, and which of its
// buttons can be pressed.

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/archive_check_thread.h"
#include "app/backup_overview.h"
#include "archive/archive_index.h"
#include "support/fake_systemctl.h"
#include "window_fixture.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using pixhoard::ArchiveIndex;

// FailedThenRepaired: a run failed on a photo, and a repair ran since with no failure.
enum class State { None, Clean, Failures, DamagedIndex, Gone, Checked, FailedThenRepaired };

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void add_image(ArchiveIndex& index, const std::string& key, const std::string& path) {
  pixhoard::IndexedAlbum album;
  album.key = "Al1";
  album.name = "Paris";
  album.local_path = "Travel/Paris";
  index.put_album(album);
  pixhoard::IndexedImage image;
  image.album_key = "Al1";
  image.key = key;
  image.service_name = key + ".jpg";
  image.local_path = path;
  image.size = 3;
  image.md5 = "0123456789abcdef0123456789abcdef";
  index.put_image(image);
}

// An archive in `folder` as `state` has it.
void make_archive(const fs::path& folder, State state) {
  fs::create_directories(folder);
  if (state == State::None) return;
  if (state == State::DamagedIndex) {
    write_file(folder / ".pixhoard" / "index.db", std::string(4096, 'x'));
    return;
  }
  ArchiveIndex index(folder.string(), ArchiveIndex::Access::Write);
  index.set_account({"v2", "nick"});
  add_image(index, "Ka", "Travel/Paris/a.jpg");
  pixhoard::RunRecord run;
  run.id = index.begin_run(1'700'000'000, false);
  run.ended = 1'700'000'100;
  run.outcome = pixhoard::RunOutcome::Finished;
  run.stored = 1;
  run.bytes = 3;
  if (state == State::Failures || state == State::FailedThenRepaired) {
    run.failed = 2;
    index.add_failure(run.id, {"Al1", "Kb", "Travel/Paris/b.jpg", "refused by the file host"});
    index.add_failure(run.id, {"Al2", "", "", "no image list"});
  }
  index.end_run(run);
  if (state == State::FailedThenRepaired) {
    pixhoard::RunRecord repair;
    repair.id = index.begin_run(1'700'000'300, false);
    repair.ended = 1'700'000'310;
    repair.outcome = pixhoard::RunOutcome::Finished;
    repair.stored = 1;
    repair.bytes = 3;
    index.end_run(repair);
  }
  if (state == State::Gone) {
    add_image(index, "Kg", "Travel/Paris/g.jpg");
    index.record_listing("Al1", {"Ka"}, 1'700'000'050);
  }
  if (state == State::Checked) {
    pixhoard::CheckRecord check;
    check.started = 1'700'000'200;
    check.ended = 1'700'000'210;
    check.files = 1;
    check.damaged = 1;
    index.add_check(check);
  }
}

class BackupOverviewTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "pixhoard-overview-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    WindowTest::TearDown();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const Ui::BackupOverview& open_overview(const fs::path& folder) {
    make_window();
    ui().edt_directory->setText(QString::fromStdString(folder.string()));
    ui().btn_overview->click();
    EXPECT_NE(window->overview(), nullptr);
    return window->overview()->form();
  }

  fs::path root_;
};

TEST_F(BackupOverviewTest, ShowsWhatTheIndexHoldsForEachStateOfTheArchive) {
  const struct {
    State state;
    const char* verdict;  // its start
    const char* archive;  // the start of the heading
    const char* run_end;  // the start of "Ended"
    const char* counts;
    int failures;
    int gone;
    const char* last_check;  // the end of "Last check"
    bool can_check;
    bool can_retry;
  } cases[] = {
      {State::None, "No backup in", "No backup in", "", "", 0, 0, "", false, false},
      {State::DamagedIndex, "The backup's index in", "The backup's index in", "", "", 0, 0, "", false, false},
      {State::Clean, "Complete: every photo", "Backup in", "Finished at", "1 stored, 0 skipped, 0 failed", 0, 0,
       "Never checked.", true, false},
      {State::Failures,
       "Photos the service has that are not stored here: 1. They failed to download (refused by the file host)",
       "Backup in", "Finished at", "1 stored, 0 skipped, 2 failed", 2, 0, "Never checked.", true, true},
      {State::Gone, "Complete: every photo", "Backup in", "Finished at", "1 stored, 0 skipped, 0 failed", 0, 1,
       "Never checked.", true, false},
      {State::Checked, "The last check found stored files missing or damaged", "Backup in", "Finished at",
       "1 stored", 0, 0, "0 missing, 1 damaged, 0 sidecars missing, 0 unreadable.", true, false},
      // The repair is the last run, with nothing failed: what never came is still counted.
      {State::FailedThenRepaired, "Photos the service has that are not stored here: 1.", "Backup in",
       "Finished at", "1 stored, 0 skipped, 0 failed", 2, 0, "Never checked.", true, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const fs::path folder = root_ / std::to_string(n++);
    make_archive(folder, c.state);
    const Ui::BackupOverview& form = open_overview(folder);
    // An empty part: the label is empty.
    const auto starts = [](const QLabel* label, const std::string& part) {
      const std::string text = label->text().toStdString();
      return part.empty() ? text.empty() : text.rfind(part, 0) == 0;
    };
    const auto ends = [](const QLabel* label, const std::string& part) {
      const std::string text = label->text().toStdString();
      return part.empty() ? text.empty()
                          : text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
    };
    EXPECT_TRUE(starts(form.lbl_verdict, c.verdict)) << form.lbl_verdict->text().toStdString();
    EXPECT_TRUE(starts(form.lbl_archive, c.archive)) << form.lbl_archive->text().toStdString();
    EXPECT_TRUE(starts(form.lbl_run_end, c.run_end)) << form.lbl_run_end->text().toStdString();
    EXPECT_TRUE(starts(form.lbl_run_counts, c.counts)) << form.lbl_run_counts->text().toStdString();
    EXPECT_TRUE(ends(form.lbl_last_check, c.last_check)) << form.lbl_last_check->text().toStdString();
    EXPECT_EQ(form.list_failures->count(), c.failures);
    EXPECT_EQ(form.list_gone->count(), c.gone);
    EXPECT_EQ(form.btn_check->isEnabled(), c.can_check);
    EXPECT_EQ(form.btn_retry_failed->isEnabled(), c.can_retry);
    // Nothing was checked in this window yet: there is nothing to repair.
    EXPECT_FALSE(form.btn_repair->isEnabled());
    EXPECT_FALSE(form.btn_cancel_check->isEnabled());
    if (c.state == State::Failures || c.state == State::FailedThenRepaired) {
      EXPECT_EQ(form.list_failures->item(0)->text(),
                QStringLiteral("Travel/Paris/b.jpg: refused by the file host"));
      EXPECT_EQ(form.list_failures->item(1)->text(), QStringLiteral("album Al2: no image list"));
    }
    if (c.state == State::Gone) {
      EXPECT_TRUE(form.list_gone->item(0)->text().startsWith(QStringLiteral("Travel/Paris/g.jpg (gone since ")))
          << form.list_gone->item(0)->text().toStdString();
    }
    // Read-only: the overview never writes the index, nor makes one.
    EXPECT_EQ(fs::exists(folder / ".pixhoard"), c.state != State::None);
  }
}

// The window is laid out: it can be made smaller down to its minimum and
// larger, and every control a user reaches has a name for assistive tools.
TEST_F(BackupOverviewTest, IsResizableWithNamedControls) {
  make_archive(root_ / "out", State::Clean);
  open_overview(root_ / "out");
  BackupOverview* overview = window->overview();
  EXPECT_GT(overview->minimumWidth(), 0);
  EXPECT_LT(overview->minimumWidth(), overview->maximumWidth());
  EXPECT_LT(overview->minimumHeight(), overview->maximumHeight());
  for (QAbstractButton* button : overview->findChildren<QAbstractButton*>()) {
    EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
  }
  for (QListWidget* list : overview->findChildren<QListWidget*>()) {
    EXPECT_FALSE(list->accessibleName().isEmpty()) << list->objectName().toStdString();
  }
  EXPECT_FALSE(ui().btn_overview->accessibleName().isEmpty());
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

// Cancel reaches the check at its next progress report: a check told to stop
// before it read anything ends with no report, and one left alone reports.
TEST_F(BackupOverviewTest, ACheckStopsAtItsNextProgressReport) {
  make_archive(root_ / "out", State::Clean);
  write_file(root_ / "out" / "Travel/Paris/a.jpg", "abc");
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop);
    ArchiveCheckThread check(QString::fromStdString((root_ / "out").string()));
    if (stop) check.request_stop();
    check.start();
    ASSERT_TRUE(check.wait(30'000));
    EXPECT_EQ(check.stopped(), stop);
    EXPECT_EQ(check.report().has_value(), !stop);
    if (!stop) {
      EXPECT_EQ(check.report()->files, 1u);
      // The md5 on record is not that of "abc".
      EXPECT_EQ(check.report()->problems.size(), 1u);
    }
  }
}

// The automatic-backups switch writes the systemd user timer through a
// systemctl of the test's own (PIXHOARD_SYSTEMCTL) and removes it again;
// where no user manager answers it turns nothing on and gives the crontab line.
TEST_F(BackupOverviewTest, TheAutomaticBackupSwitchWritesAndRemovesTheTimer) {
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  const fs::path log = root_ / "systemctl.log";
  write_file(bin / "pixhoard-cli", "#!/bin/sh\nexit 0\n");
  fs::permissions(bin / "pixhoard-cli", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  const fs::path units = fs::path(std::getenv("XDG_CONFIG_HOME")) / "systemd" / "user";
  const struct {
    bool manager;  // whether the user manager answers
  } cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manager);
    modal.calls.clear();
    fs::remove(log);
    const fs::path systemctl = bin / "systemctl";
    write_file(systemctl, "#!/bin/sh\necho \"$*\" >> '" + log.string() + "'\n" +
                              (c.manager ? "exit 0\n" : "echo 'Failed to connect to bus'; exit 1\n"));
    fs::permissions(systemctl, fs::perms::owner_all);
    setenv("PIXHOARD_SYSTEMCTL", systemctl.c_str(), 1);
    make_archive(root_ / "out", State::Clean);
    pixhoard::ServiceConfig config = offline_config();
    config.api = pixhoard::ApiVersion::V2;
    config.api_secret = "app secret";
    make_window(config);
    ui().edt_directory->setText(QString::fromStdString((root_ / "out").string()));
    ui().btn_overview->click();
    const Ui::BackupOverview& form = window->overview()->form();
    ASSERT_TRUE(form.check_automatic->isEnabled());
    EXPECT_FALSE(form.check_automatic->isChecked());
    EXPECT_TRUE(form.lbl_next_run->text().startsWith(QStringLiteral("None")));

    form.check_automatic->click();
    const std::string service = [&] {
      std::ifstream in(units / "pixhoard-backup.service");
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    if (c.manager) {
      EXPECT_TRUE(modal.calls.empty());
      EXPECT_NE(service.find((bin / "pixhoard-cli").string()), std::string::npos) << service;
      EXPECT_NE(service.find("\"fetch\" \"--all\" \"-o\""), std::string::npos) << service;
      EXPECT_NE(service.find((root_ / "out").string()), std::string::npos) << service;
      EXPECT_TRUE(fs::exists(units / "pixhoard-backup.timer"));
      EXPECT_TRUE(form.check_automatic->isChecked());
      EXPECT_EQ(form.check_automatic->text(), QStringLiteral("On, daily at 02:30"));
      EXPECT_TRUE(form.lbl_next_run->text().endsWith(QStringLiteral("02:30")))
          << form.lbl_next_run->text().toStdString();

      form.check_automatic->click();
      EXPECT_FALSE(fs::exists(units / "pixhoard-backup.timer"));
      EXPECT_FALSE(fs::exists(units / "pixhoard-backup.service"));
      EXPECT_FALSE(form.check_automatic->isChecked());
      EXPECT_TRUE(form.lbl_next_run->text().startsWith(QStringLiteral("None")));
    } else {
      EXPECT_TRUE(service.empty()) << service;
      EXPECT_FALSE(fs::exists(units / "pixhoard-backup.timer"));
      ASSERT_EQ(modal.texts("message").size(), 1u);
      EXPECT_TRUE(modal.texts("message")[0].contains(QStringLiteral("30 2 * * *")))
          << modal.texts("message")[0].toStdString();
      EXPECT_FALSE(form.check_automatic->isChecked());
    }
    window.reset();
  }
  setenv("PATH", old_path.c_str(), 1);
  unsetenv("PIXHOARD_SYSTEMCTL");
  std::error_code ignored;
  fs::remove_all(units, ignored);
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

// A run that ends in another process changes the index under an overview
// already open: it reads it again by itself, with nothing pressed.
TEST_F(BackupOverviewTest, ReadsTheIndexAgainWhenARunElsewhereEnds) {
  make_archive(root_ / "out", State::Clean);
  const Ui::BackupOverview& form = open_overview(root_ / "out");
  ASSERT_TRUE(form.lbl_verdict->text().startsWith(QStringLiteral("Complete"))) << form.lbl_verdict->text().toStdString();
  {
    ArchiveIndex index((root_ / "out").string(), ArchiveIndex::Access::Write);
    pixhoard::RunRecord run;
    run.id = index.begin_run(1'700'001'000, false);
    run.ended = 1'700'001'100;
    run.outcome = pixhoard::RunOutcome::Stopped;
    run.failed = 1;
    index.end_run(run);
    index.add_failure(run.id, {"Al1", "Kc", "Travel/Paris/c.jpg", "timed out"});
    index.set_not_tried(run.id, 7);
  }
  EXPECT_TRUE(wait_until(
      [&] { return form.lbl_verdict->text().contains(QStringLiteral("not stored here: 1.")); },
      std::chrono::seconds(20)))
      << form.lbl_verdict->text().toStdString();
  // The window closed during a fetch: how much is left, and what to do.
  EXPECT_TRUE(form.lbl_verdict->text().contains(
      QStringLiteral("The last run was stopped; images never tried: 7. Fetch again to finish.")))
      << form.lbl_verdict->text().toStdString();
  EXPECT_TRUE(form.lbl_run_end->text().endsWith(QStringLiteral("Images never tried: 7. Fetch again to finish.")))
      << form.lbl_run_end->text().toStdString();
  EXPECT_EQ(form.list_failures->count(), 1);
  EXPECT_TRUE(form.btn_retry_failed->isEnabled());
}

// The overview opens on its verdict, which no key changes; Escape closes it;
// the Tab order runs down the window; and the automatic-backups switch acts
// alike from the keyboard and from the accessibility bus (a toggle action,
// as a screen reader sends it), writing the schedule pixhoard-cli schedule
// would write and warning that without a sign-in it will fail.
TEST_F(BackupOverviewTest, TheKeyboardAndAssistiveToolsReachEveryControl) {
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  write_file(bin / "pixhoard-cli", "#!/bin/sh\nexit 0\n");
  fs::permissions(bin / "pixhoard-cli", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  setenv("PIXHOARD_SYSTEMCTL", pixhoard::test_support::fake_systemctl(bin).c_str(), 1);
  const fs::path units = fs::path(std::getenv("XDG_CONFIG_HOME")) / "systemd" / "user";
  make_archive(root_ / "out", State::Clean);
  pixhoard::ServiceConfig config = offline_config();
  config.api = pixhoard::ApiVersion::V2;
  config.api_secret = "app secret";
  make_window(config);
  ui().edt_directory->setText(QString::fromStdString((root_ / "out").string()));
  ui().btn_overview->click();
  BackupOverview* overview = window->overview();
  const Ui::BackupOverview& form = overview->form();
  EXPECT_EQ(overview->focusWidget(), form.lbl_verdict);

  // Down the window: each control in the Tab chain below or right of the one before.
  std::vector<QWidget*> chain;
  for (QWidget* w = form.lbl_verdict->nextInFocusChain(); w != form.lbl_verdict && chain.size() < 100;
       w = w->nextInFocusChain()) {
    if (w->isVisibleTo(overview) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
        overview->isAncestorOf(w)) {
      chain.push_back(w);
    }
  }
  for (QWidget* control : std::initializer_list<QWidget*>{form.check_automatic, form.list_failures, form.list_gone,
                                                           form.btn_check, form.list_problems, form.btn_preferences,
                                                           form.btn_refresh, form.btn_close}) {
    EXPECT_NE(std::find(chain.begin(), chain.end(), control), chain.end()) << control->objectName().toStdString();
  }
  // Where a control is on the whole window, its scrolled part unrolled.
  const auto place = [&](QWidget* w) {
    if (form.scroll_contents->isAncestorOf(w)) {
      return QRect(w->mapTo(form.scroll_contents, QPoint(0, 0)) + QPoint(0, form.scroll_area->y()), w->size());
    }
    QPoint at = w->mapTo(overview, QPoint(0, 0));
    if (at.y() >= form.scroll_area->geometry().bottom()) {
      at.ry() += form.scroll_contents->height() - form.scroll_area->height();
    }
    return QRect(at, w->size());
  };
  for (std::size_t i = 1; i < chain.size(); ++i) {
    const QRect before = place(chain[i - 1]);
    const QRect after = place(chain[i]);
    const bool same_row = std::abs(before.center().y() - after.center().y()) < before.height() / 2;
    EXPECT_TRUE(same_row ? after.left() > before.left() : after.top() >= before.bottom())
        << chain[i - 1]->objectName().toStdString() << " then " << chain[i]->objectName().toStdString();
  }

  const struct {
    const char* how;
    std::function<void()> press;
  } presses[] = {
      {"the accessibility bus",
       [&] {
         QAccessibleInterface* box = QAccessible::queryAccessibleInterface(form.check_automatic);
         ASSERT_NE(box, nullptr);
         ASSERT_NE(box->actionInterface(), nullptr);
         EXPECT_TRUE(box->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
         box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
       }},
      {"the keyboard",
       [&] {
         form.check_automatic->setFocus();
         QTest::keyClick(form.check_automatic, Qt::Key_Space);
       }},
  };
  for (const auto& press : presses) {
    SCOPED_TRACE(press.how);
    press.press();
    const std::string service = [&] {
      std::ifstream in(units / "pixhoard-backup.service");
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_TRUE(fs::exists(units / "pixhoard-backup.timer"));
    EXPECT_NE(service.find("\"fetch\" \"--all\" \"-o\""), std::string::npos) << service;
    EXPECT_NE(service.find("\"--verify-every\" \"28\""), std::string::npos) << service;
    EXPECT_TRUE(form.check_automatic->isChecked());
    EXPECT_TRUE(form.lbl_schedule_warning->isVisibleTo(overview));
    EXPECT_TRUE(form.lbl_schedule_warning->text().startsWith(
        QStringLiteral("No sign-in is kept, so the scheduled run will fail")))
        << form.lbl_schedule_warning->text().toStdString();
    press.press();
    EXPECT_FALSE(fs::exists(units / "pixhoard-backup.timer"));
    EXPECT_FALSE(form.check_automatic->isChecked());
    EXPECT_FALSE(form.lbl_schedule_warning->isVisibleTo(overview));
  }
  EXPECT_TRUE(modal.calls.empty());

  ASSERT_TRUE(overview->isVisible());
  QTest::keyClick(form.list_gone, Qt::Key_Escape);
  EXPECT_FALSE(overview->isVisible());

  window.reset();
  setenv("PATH", old_path.c_str(), 1);
  unsetenv("PIXHOARD_SYSTEMCTL");
  std::error_code ignored;
  fs::remove_all(units, ignored);
}

// Every child shown in place.
std::vector<QWidget*> shown_children(QWidget* parent) {
  std::vector<QWidget*> children;
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isVisibleTo(parent) && !child->isWindow()) children.push_back(child);
  }
  return children;
}

// Qt's own parts of a control (a scroll area's view and bars) are its affair.
bool laid_out(const QWidget* widget) { return !widget->objectName().startsWith(QStringLiteral("qt_")); }

// At its own minimum size no control of the overview overlaps another or is
// cut off or squeezed below its own minimum (what does not fit scrolls), and
// the window fits a 1366x768 screen at 1x and a 1200-pixel-high one at 2x.
// tests/CMakeLists.txt runs this again with QT_SCALE_FACTOR=2.
TEST_F(BackupOverviewTest, LayoutFitsSmallScreensAndShowsEveryControl) {
  make_archive(root_ / "out", State::Failures);
  const Ui::BackupOverview& form = open_overview(root_ / "out");
  BackupOverview* overview = window->overview();
  const QSize minimum = overview->minimumSize().expandedTo(overview->minimumSizeHint());
  const struct {
    QSize screen;  // in the screen's pixels
    int scale;
  } screens[] = {{{1366, 768}, 1}, {{1920, 1200}, 2}};
  for (const auto& s : screens) {
    const QSize available(s.screen.width() / s.scale, s.screen.height() / s.scale - 40);  // a panel
    SCOPED_TRACE(s.screen.height());
    const QSize opening = overview->opening_size(available);
    EXPECT_LE(opening.height() + 40, available.height());
    EXPECT_LE(opening.width(), available.width());
    EXPECT_LE(minimum.height() + 40, available.height());
  }
  overview->resize(minimum);
  QCoreApplication::processEvents();
  ASSERT_EQ(overview->size(), minimum);
  std::vector<QWidget*> parents = {overview};
  std::size_t checked = 0;
  while (!parents.empty()) {
    QWidget* parent = parents.back();
    parents.pop_back();
    const std::vector<QWidget*> children = shown_children(parent);
    // The scroll area's view shows a part of what it holds: that is no clipping.
    const bool scrolled = parent == form.scroll_area->viewport();
    for (QWidget* child : children) {
      // Inside a list or a progress bar: the control's own affair.
      if (qobject_cast<QAbstractScrollArea*>(child) == nullptr || child == form.scroll_area) {
        parents.push_back(child);
      }
      if (!laid_out(child)) continue;
      ++checked;
      const std::string name = child->objectName().toStdString();
      if (!scrolled) {
        EXPECT_TRUE(parent->rect().contains(child->geometry())) << name << " is cut off";
      }
      const QSize least = child->minimumSizeHint();
      if (!qobject_cast<QLabel*>(child) && least.isValid()) {
        EXPECT_GE(child->width(), least.width()) << name;
        EXPECT_GE(child->height(), least.height()) << name;
      }
      if (child->hasHeightForWidth()) {
        EXPECT_GE(child->height(), child->heightForWidth(child->width())) << name;
      }
      for (QWidget* other : children) {
        if (other != child && laid_out(other)) {
          EXPECT_FALSE(child->geometry().intersects(other->geometry()))
              << name << " overlaps " << other->objectName().toStdString();
        }
      }
    }
  }
  EXPECT_GT(checked, 20u);
}

}  // namespace
}  // namespace app_test
