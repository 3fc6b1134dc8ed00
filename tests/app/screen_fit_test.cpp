// The windows on small screens: the main window keeps its 462x608 form where
// the screen has room, and on a screen too small for it (1200 pixels high at
// 2x leaves about 570 logical pixels) is shrunk to the room with its form
// scrolling, every control still within reach; Preferences fits both screens
// with every control at least at its minimum size.

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include "app/preferences_dialog.h"
#include "app/window_fit.h"
#include "service/service_settings.h"
#include "service/v2/token_store.h"
#include "window_fixture.h"

namespace app_test {
namespace {

// Rooms left by a screen's panels and a window's title bar, in logical pixels.
const QSize kLaptop(1366, 768 - 30 - 30);        // 1366x768 at 1x
const QSize kHighDensity(1920 / 2, 1200 / 2 - 30);  // 1920x1200 at 2x

TEST(FittedWindowSize, KeepsTheFormWhereItFitsAndScrollsWhereItDoesNot) {
  const int bar = 15;
  const QSize form(462, 608);
  const struct {
    const char* name;
    QSize room;
    QSize expected;
  } cases[] = {
      {"1366x768 at 1x", kLaptop, form},
      {"exactly the form", form, form},
      {"1200 high at 2x: a bar beside", kHighDensity, {462 + bar, 570}},
      {"too narrow: a bar below", {400, 700}, {400, 608 + bar}},
      {"too narrow, and the bar below makes it too short", {400, 615}, {400, 615}},
      {"too short, and the bar beside makes it too narrow", {470, 500}, {470, 500}},
      {"too small both ways", {300, 200}, {300, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fitted_window_size(form, c.room, bar), c.expected);
  }
}

class ScreenFitTest : public WindowTest {};

TEST_F(ScreenFitTest, TheMainWindowKeepsItsFormWhereTheScreenHasRoom) {
  make_window();
  window->show();
  // Shrunk first, as on a small screen, then given room again.
  window->fit_into(kHighDensity);
  ASSERT_TRUE(wait_until([&] { return window->scroll_area()->verticalScrollBar()->isVisible(); }));
  window->fit_into(kLaptop);
  ASSERT_TRUE(wait_until([&] { return window->scroll_area()->viewport()->size() == QSize(462, 608); }));
  EXPECT_EQ(window->size(), QSize(462, 608));
  EXPECT_EQ(window->scroll_area()->viewport()->size(), QSize(462, 608));
  EXPECT_FALSE(window->scroll_area()->verticalScrollBar()->isVisible());
  EXPECT_FALSE(window->scroll_area()->horizontalScrollBar()->isVisible());
}

TEST_F(ScreenFitTest, OnAScreenTooSmallEveryControlIsWithinReach) {
  make_window();
  window->show();
  window->fit_into(kHighDensity);
  ASSERT_TRUE(wait_until([&] { return window->scroll_area()->verticalScrollBar()->isVisible(); }));
  EXPECT_LE(window->height(), kHighDensity.height());
  EXPECT_LE(window->width(), kHighDensity.width());
  EXPECT_FALSE(window->scroll_area()->horizontalScrollBar()->isVisible());
  QWidget* viewport = window->scroll_area()->viewport();
  const std::vector<QWidget*> controls = {ui().edit_username, ui().lst_albums,    ui().btn_login,
                                          ui().btn_fetch,     ui().check_overwrite, ui().pb_album,
                                          ui().lbl_album,     ui().btn_about};
  for (QWidget* control : controls) {
    SCOPED_TRACE(control->objectName().toStdString());
    window->scroll_area()->ensureWidgetVisible(control, 0, 0);
    const QRect place(control->mapTo(viewport, QPoint(0, 0)), control->size());
    EXPECT_TRUE(viewport->rect().contains(place));
  }
  // Tab brings a control scrolled out of sight into it.
  show_active();
  window->scroll_area()->verticalScrollBar()->setValue(0);
  ui().btn_cancel->setEnabled(true);
  ui().btn_cancel->setFocus();
  QTest::keyClick(ui().btn_cancel, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), ui().btn_about);
  const QRect about(ui().btn_about->mapTo(viewport, QPoint(0, 0)), ui().btn_about->size());
  EXPECT_TRUE(viewport->rect().contains(about));
}

// Every control of a laid-out window at least at its minimum size, a label
// that wraps tall enough for its lines.
void expect_no_control_squeezed(QWidget& window) {
  for (QWidget* child : window.findChildren<QWidget*>()) {
    if (!child->isVisible() || child->isWindow()) continue;
    SCOPED_TRACE(child->objectName().toStdString());
    const QSize least = child->minimumSizeHint();
    EXPECT_GE(child->width(), least.width());
    auto* label = qobject_cast<QLabel*>(child);
    if (label && label->wordWrap()) {
      EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    } else {
      EXPECT_GE(child->height(), least.height());
    }
  }
}

TEST_F(ScreenFitTest, PreferencesFitBothScreensAtTheirMinimumSize) {
  pixhoard::ServiceSettings settings([] {
    return pixhoard::v2::ChosenTokenStore{
        std::make_unique<pixhoard::v2::FileTokenStore>(settings_file().toStdString() + ".secret"), {}};
  });
  PreferencesDialog dialog(settings, nullptr, modal, {});
  dialog.show();
  dialog.layout()->activate();
  const QSize least = dialog.minimumSize().expandedTo(dialog.minimumSizeHint());
  for (const QSize& room : {kLaptop, kHighDensity}) {
    EXPECT_LE(dialog.size().height(), room.height());
    EXPECT_LE(least.width(), room.width());
    EXPECT_LE(least.height(), room.height());
  }
  dialog.resize(dialog.minimumSize());
  dialog.layout()->activate();
  QCoreApplication::processEvents();
  expect_no_control_squeezed(dialog);
  dialog.hide();
}

}  // namespace
}  // namespace app_test
