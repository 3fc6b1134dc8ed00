// The about window: its content, how it opens and closes, and the link.

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

#include "app/about_info.h"
#include "app/about_window.h"
#include "app/link_label.h"
#include "forms.h"
#include "window_fixture.h"

namespace app_test {
namespace {

// Builds the main window with the fixture, gives it an about window parented to it and using the
// recording modal, and shows the main window.
class AboutTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    make_window();
    about = new AboutWindow(modal, window.get());
    window->set_about_window(about);
    window->show();
  }

  // Presses About; `while_open` runs once the modal window shows, and must close it.
  // Returns whether it ran while the window was open.
  bool open_about(const std::function<void()>& while_open) {
    // The About click does not return until the modal window closes, so the checks are queued
    // before the click and run inside its event loop.
    bool ran = false;
    int attempts = 0;
    std::function<void()> poll;
    poll = [&] {
      // The window must be visible and also be the active modal widget, so that keys and clicks
      // sent in while_open reach it.
      if (about->isVisible() && QApplication::activeModalWidget() == about) {
        ran = true;
        while_open();
      } else if (++attempts < 500) {
        // This retries every 10 ms, up to 500 times, which is about five seconds. The timer is
        // tied to about, so it cannot outlive the window.
        QTimer::singleShot(10, about, poll);
      } else {
        // Rejecting ends the modal loop, so the click returns with ran still false and the
        // caller's EXPECT_TRUE fails instead of hanging.
        about->done(QDialog::Rejected);  // never hang the suite
      }
    };
    QTimer::singleShot(0, about, poll);
    ui().btn_about->click();
    return ran;
  }

  const Ui::AboutWindow& about_ui() const { return about->form(); }

  AboutWindow* about = nullptr;
};

TEST_F(AboutTest, CreatedHiddenWithItsContent) {
  EXPECT_FALSE(about->isVisible());
  EXPECT_EQ(about->windowTitle(), QStringLiteral("About Pixhoard"));
  // The minimum and maximum sizes are equal, which means the window cannot be resized.
  EXPECT_EQ(about->size(), QSize(432, 362));
  EXPECT_EQ(about->minimumSize(), about->maximumSize());
  // The build's version, whatever the form says.
  EXPECT_EQ(about_ui().lbl_version->text(), QStringLiteral("Version ") + QStringLiteral(PIXHOARD_VERSION));
  // The build macro and the application version must agree, so the label matches what the program
  // reports about itself.
  EXPECT_EQ(about_ui().lbl_version->text(), QStringLiteral("Version ") + QCoreApplication::applicationVersion());
  EXPECT_EQ(about_ui().lbl_homepage_intro->text(), QStringLiteral("Please visit its homepage at:"));
  EXPECT_EQ(about_ui().link_homepage->text(), homepage_url);
  EXPECT_EQ(about_ui().lbl_author->text(), author_line);
  EXPECT_EQ(about_ui().about_text->toPlainText(),
            QStringLiteral("Pixhoard is a flexible Smugmug album \n"
                           "downloader. Please see its homepage for more \n"
                           "details."));
  EXPECT_EQ(about_ui().btn_ok->text(), QStringLiteral("OK"));
  EXPECT_TRUE(about_ui().btn_ok->isDefault());
  EXPECT_FALSE(about_ui().btn_ok->icon().isNull());
  const QPixmap logo = about_ui().logo->pixmap();
  EXPECT_EQ(logo.size(), QSize(332, 90));
}

TEST_F(AboutTest, ControlsArePlacedAndStyledAsDesigned) {
  about->ensurePolished();
  // Polishing each child first applies the style, so the fonts and palettes read below are the
  // final ones.
  for (QWidget* child : about->findChildren<QWidget*>()) child->ensurePolished();
  struct Row {
    QWidget* widget;
    QRect geometry;
    int font_px;
  };
  // The text labels take their width from sizeHint, so their text may change length while the
  // position stays fixed. The version label is at least 84 pixels wide.
  const Row rows[] = {{about_ui().logo, {40, 16, 361, 105}, 11},
                      {about_ui().lbl_version, {160, 120, std::max(84, about_ui().lbl_version->sizeHint().width()), 24}, 16},
                      {about_ui().lbl_homepage_intro, {112, 144, 204, 24}, 16},
                      {about_ui().link_homepage, {32, 168, about_ui().link_homepage->sizeHint().width(), 24}, 16},
                      {about_ui().lbl_author, {128, 200, about_ui().lbl_author->sizeHint().width(), 24}, 16},
                      {about_ui().about_text, {56, 228, 321, 65}, 13},
                      {about_ui().btn_ok, {152, 304, 129, 41}, 11}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.widget->objectName().toStdString());
    EXPECT_EQ(row.widget->geometry(), row.geometry);
    EXPECT_EQ(row.widget->font().pixelSize(), row.font_px);
  }
  LinkLabel* link = about_ui().link_homepage;
  EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_TRUE(link->font().underline());
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  // The text box is disabled and read-only, so it never takes focus or edits, and its viewport
  // keeps the arrow cursor.
  EXPECT_FALSE(about_ui().about_text->isEnabled());
  EXPECT_TRUE(about_ui().about_text->isReadOnly());
  EXPECT_EQ(about_ui().about_text->viewport()->cursor().shape(), Qt::ArrowCursor);
  // Only OK takes the keyboard focus.
  for (QWidget* child : about->findChildren<QWidget*>()) {
    // Children whose parent is a scroll area, such as the text box's viewport and scroll bars,
    // belong to that control and are skipped.
    if (child->isEnabled() && (child->focusPolicy() & Qt::TabFocus) && !child->parentWidget()->inherits("QAbstractScrollArea")) {
      EXPECT_EQ(child, about_ui().btn_ok) << child->objectName().toStdString();
    }
  }
}

TEST_F(AboutTest, OkClosesAndAboutOpensTheSameWindowAgain) {
  QString first_text;
  EXPECT_TRUE(open_about([&] {
    first_text = about_ui().about_text->toPlainText() + about_ui().link_homepage->text();
    // Clicking OK closes the window, as while_open must.
    about_ui().btn_ok->click();
  }));
  EXPECT_FALSE(about->isVisible());
  QString second_text;
  EXPECT_TRUE(open_about([&] {
    second_text = about_ui().about_text->toPlainText() + about_ui().link_homepage->text();
    about_ui().btn_ok->click();
  }));
  // The second opening shows the same window object with the same content, not a rebuilt one.
  EXPECT_EQ(first_text, second_text);
  EXPECT_FALSE(first_text.isEmpty());
  // Neither opening reported anything through the modal seam.
  EXPECT_TRUE(modal.calls.empty());
}

TEST_F(AboutTest, EnterClosesEscapeDoesNot) {
  bool open_after_escape = false;
  EXPECT_TRUE(open_about([&] {
    QTest::keyClick(about, Qt::Key_Escape);
    open_after_escape = about->isVisible();
    // Escape left the window open; Return presses the default OK button, which accepts it.
    QTest::keyClick(about, Qt::Key_Return);
  }));
  EXPECT_TRUE(open_after_escape);
  EXPECT_FALSE(about->isVisible());
  EXPECT_EQ(about->result(), QDialog::Accepted);
}

TEST_F(AboutTest, ALinkClickLeavesTheWindowOpenAndReportsOnlyARefusal) {
  struct Case {
    bool browser_started;
    std::vector<QString> messages;
  };
  // The browser's answer decides the report: a failed start gives one message, and a successful
  // start gives none.
  const Case cases[] = {
      {false, {QStringLiteral("Unable to start web browser.")}},
      {true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.browser_started);
    // The recorder is cleared and given one answer per case, so each case's open_url and message
    // calls are counted alone.
    modal.calls.clear();
    modal.open_url_answers = {c.browser_started};
    bool still_open = false;
    EXPECT_TRUE(open_about([&] {
      QTest::mouseClick(about_ui().link_homepage, Qt::LeftButton);
      still_open = about->isVisible();
      about_ui().btn_ok->click();
    }));
    EXPECT_TRUE(still_open);
    EXPECT_EQ(modal.texts("open_url"), std::vector<QString>{homepage_url});
    EXPECT_EQ(modal.texts("message"), c.messages);
  }
}

}  // namespace
}  // namespace app_test
