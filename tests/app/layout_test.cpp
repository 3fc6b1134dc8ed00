// The main window's layout: every control where the design puts it, with its
// caption, font and colour, and the keyboard's focus order.

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStyle>

#include "window_fixture.h"

namespace app_test {
namespace {

// One row per control, looked up by object name. The geometry is taken relative to the parent
// widget, so rows inside a group use the group's coordinates.
struct Placement {
  const char* name;
  const char* parent;  // "" for the window itself
  // A width of 0 is checked as 432 (see expect_layout_of_the_table), used for labels whose text
  // length varies.
  int x, y, w, h;  // w 0: reaches the status group's edge (texts of any length)
  const char* text;    // caption, title, or a labelled edit's label ("" for none)
  int font_px;         // 0: not checked
  QColor colour;       // text colour; invalid: not checked
  // The four label fields are read only when label is non-null; otherwise text is compared with
  // the control's own caption.
  const char* label = nullptr;  // a labelled edit: its label's name
  int label_font_px = 0;
  QColor label_colour = {};
  int label_height = 0;
};

// Colours are compared by exact QColor equality with the palette entry, so a near shade fails.
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 128, 0);
const QColor kBlack(0, 0, 0);

const std::vector<Placement> kLayout = {
    {"lbl_album_list", "", 175, 5, 61, 16, "Album List", 13, {}},
    {"edit_username", "", 16, 24, 145, 21, "Username", 11, {}, "lbl_username", 13, {}, 16},
    {"edit_password", "", 16, 72, 145, 21, "Password", 11, kGreen, "lbl_password", 13, {}, 16},
    {"memo_output", "", 496, 16, 241, 241, "", 11, {}},
    {"edit_filter", "", 173, 24, 281, 21, "", 11, {}},
    {"lst_albums", "", 173, 48, 281, 329, "", 11, {}},
    {"edt_directory", "", 16, 119, 145, 21, "Output directory", 11, {}, "lbl_directory", 13, {}, 16},
    {"group_status", "", 8, 384, 449, 169, "Status", 13, {}},
    {"btn_directory", "", 16, 144, 145, 41, "&Choose destination", 11, {}},
    {"btn_login", "", 16, 193, 145, 41, "&Login", 11, {}},
    {"btn_fetch", "", 16, 237, 145, 41, "&Fetch Album(s)", 11, {}},
    {"btn_cancel", "", 16, 281, 145, 41, "&Cancel download", 11, {}},
    {"group_proxy", "", 8, 616, 449, 113,
     "Proxy Options (optional, only for those who use a HTTP proxy)", 11, {}},
    {"btn_about", "", 8, 560, 449, 41, "A&bout", 13, {}},
    {"check_ssl", "", 18, 334, 145, 17, "SSL Enabled for security", 11, {}},
    {"check_overwrite", "", 18, 358, 145, 17, "Overwrite existing files", 11, {}},
    {"lbl_album_progress", "group_status", 11, 18, 432, 13, "Current Album Progress", 11, kBlue},
    {"pb_album", "group_status", 8, 34, 433, 25, "", 0, {}},
    {"lbl_transfer_progress", "group_status", 9, 61, 432, 13, "Current request progress", 11, kBlue},
    {"pb_transfer", "group_status", 8, 78, 433, 25, "", 0, {}},
    {"lbl_currentimage", "group_status", 9, 109, 432, 13, "Indicates current image download progress", 11, kBlue},
    {"lbl_downloading", "group_status", 9, 127, 0, 13, "Shows last downloaded image", 11, kBlue},
    {"lbl_album", "group_status", 9, 146, 0, 13, "Shows current album being downloaded", 11, kBlue},
    {"edt_proxy_host", "group_proxy", 16, 37, 121, 21, "Proxy Server host", 11, kBlue, "lbl_proxy_host", 11, kBlack, 13},
    {"edt_proxy_port", "group_proxy", 174, 36, 121, 21, "Proxy Server port", 11, kBlue, "lbl_proxy_port", 11, kBlack, 13},
    {"edt_proxy_user", "group_proxy", 16, 75, 121, 21, "Username", 11, kBlue, "lbl_proxy_user", 11, kBlack, 13},
    {"edt_proxy_password", "group_proxy", 174, 76, 121, 21, "Password", 11, kBlue, "lbl_proxy_password", 11, kBlack, 13},
    {"btn_clear_proxy", "group_proxy", 328, 73, 105, 25, "Cancel Proxy", 11, {}},
    {"btn_setproxy", "group_proxy", 328, 32, 105, 25, "Set Proxy", 11, {}},
};

// Labels give their text, buttons their text and group boxes their title. Edits, lists and bars
// give an empty string, which is why unlabelled rows for them carry "".
QString caption_of(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  return QString();
}

// Line edits paint typed text with the Text role; labels, buttons and groups use WindowText, so
// each kind is checked against the role it draws with.
QColor text_colour(QWidget* widget) {
  const QPalette::ColorRole role =
      qobject_cast<QLineEdit*>(widget) ? QPalette::Text : QPalette::WindowText;
  return widget->palette().color(role);
}

class LayoutTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    make_window();
    window->show();
    // Polishing the window and every child applies the style's fonts and palettes before any test
    // reads them; showing the window first gives its children real geometry.
    window->ensurePolished();
    for (QWidget* child : window->findChildren<QWidget*>()) child->ensurePolished();
  }
  QWidget* named(const QString& name) { return window->findChild<QWidget*>(name); }
};

// Every control of the table where the table puts it; what the window shows
// besides (the first start's note) moves none of them.
void expect_layout_of_the_table(QWidget& window) {
  const auto named = [&window](const char* name) { return window.findChild<QWidget*>(QString::fromLatin1(name)); };
  for (const Placement& row : kLayout) {
    SCOPED_TRACE(row.name);
    QWidget* widget = named(row.name);
    ASSERT_NE(widget, nullptr);
    // An empty parent means the top-level window, found by its object name "MainWindow".
    QWidget* parent = *row.parent ? named(row.parent) : named("MainWindow");
    EXPECT_EQ(widget->parentWidget(), parent);
    const int width = row.w ? row.w : 432;
    EXPECT_EQ(widget->geometry(), QRect(row.x, row.y, width, row.h));
    if (row.font_px) {
      EXPECT_EQ(widget->font().pixelSize(), row.font_px);
      // The font family is checked only on rows that set a pixel size; rows with 0, such as the
      // progress bars, skip both checks.
      EXPECT_EQ(widget->font().family(), QStringLiteral("MS Sans Serif"));
    }
    if (row.colour.isValid()) {
      EXPECT_EQ(text_colour(widget), row.colour);
    }
    // Unlabelled rows stop after the caption check; continue skips the label checks below.
    if (row.label == nullptr) {
      EXPECT_EQ(caption_of(widget), QString::fromUtf8(row.text));
      continue;
    }
    // A labelled edit: the label sits above the box, left edges equal, 3 pixels between.
    auto* label = qobject_cast<QLabel*>(named(row.label));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parentWidget(), parent);
    EXPECT_EQ(label->text(), QString::fromUtf8(row.text));
    EXPECT_EQ(label->x(), row.x);
    // bottom() is the last pixel row of the label, so bottom()+1 is the first row below it; adding
    // the 3-pixel gap must give the edit's y. For edit_username, the label is 16 high at y 5, its
    // bottom is 20, and 20+1+3 = 24.
    EXPECT_EQ(label->geometry().bottom() + 1 + 3, row.y);
    EXPECT_EQ(label->height(), row.label_height);
    EXPECT_EQ(label->font().pixelSize(), row.label_font_px);
    if (row.label_colour.isValid()) {
      EXPECT_EQ(text_colour(label), row.label_colour);
    }
  }
}

TEST_F(LayoutTest, EveryControlMatchesTheTable) { expect_layout_of_the_table(*window); }

TEST_F(LayoutTest, TheFirstStartNoteMovesNoControl) {
  // Clearing the key makes the window start as a first start and show its note; the same table
  // must still hold and the window keep its fixed size.
  pixhoard::ServiceConfig config = offline_config();
  config.api_key.clear();
  make_window(config);
  window->show();
  ASSERT_NE(window->findChild<QWidget*>(QStringLiteral("first_start_note")), nullptr);
  expect_layout_of_the_table(*window);
  EXPECT_EQ(window->size(), QSize(462, 608));
}

// Minimum, maximum and current size are equal, so the window cannot be resized, and it carries no
// maximize hint.
TEST_F(LayoutTest, TheWindowItself) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Pixhoard"));
  EXPECT_EQ(window->size(), QSize(462, 608));
  EXPECT_EQ(window->minimumSize(), QSize(462, 608));
  EXPECT_EQ(window->maximumSize(), QSize(462, 608));
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_EQ(window->font().pixelSize(), 11);
}

TEST_F(LayoutTest, ControlSettings) {
  EXPECT_EQ(ui().edit_password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(ui().edt_proxy_password->echoMode(), QLineEdit::Password);
  for (QLineEdit* edit : {ui().edit_password, ui().edt_proxy_password}) {
    // The masking character comes from the style hint for each password edit, so both edits must
    // get '$' through the style they use.
    EXPECT_EQ(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit), u'$');
  }
  EXPECT_EQ(ui().edit_username->echoMode(), QLineEdit::Normal);
  EXPECT_TRUE(ui().edt_directory->isReadOnly());
  EXPECT_FALSE(ui().memo_output->isVisible());
  // The hidden memo starts with its own object name as its text.
  EXPECT_EQ(ui().memo_output->toPlainText(), QStringLiteral("memo_output"));
  EXPECT_TRUE(ui().lst_albums->isSortingEnabled());
  EXPECT_EQ(ui().lst_albums->selectionMode(), QAbstractItemView::ExtendedSelection);
  for (QProgressBar* bar : {ui().pb_album, ui().pb_transfer}) {
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
  }
  EXPECT_TRUE(ui().check_ssl->isChecked());
  EXPECT_FALSE(ui().check_overwrite->isChecked());
  EXPECT_EQ(ui().edt_proxy_port->text(), QStringLiteral("0"));
  EXPECT_EQ(ui().edt_proxy_host->text(), QString());
  EXPECT_EQ(ui().edt_proxy_user->text(), QString());
  EXPECT_EQ(ui().edt_proxy_password->text(), QString());
  // The proxy group lies wholly below the client area; it is not hidden.
  EXPECT_GE(ui().group_proxy->geometry().top(), window->height());
  EXPECT_TRUE(ui().group_proxy->isVisible());
  EXPECT_GE(ui().memo_output->geometry().left(), window->width());
}

TEST_F(LayoutTest, ButtonsHavePicturesAndNoneIsADefaultButton) {
  // Each pictured button needs a non-null icon, that exact icon size, and a pixmap that renders at
  // that size: 32 for the main buttons, 18 for Cancel Proxy.
  const std::vector<std::pair<QPushButton*, int>> pictured = {
      {ui().btn_directory, 32}, {ui().btn_login, 32}, {ui().btn_fetch, 32},
      {ui().btn_cancel, 32},    {ui().btn_about, 32}, {ui().btn_clear_proxy, 18}};
  for (const auto& [button, size] : pictured) {
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->iconSize(), QSize(size, size));
    EXPECT_FALSE(button->icon().pixmap(size, size).isNull());
  }
  EXPECT_TRUE(ui().btn_setproxy->icon().isNull());
  // The Cancel Proxy picture has its own disabled form.
  const QImage normal = ui().btn_clear_proxy->icon().pixmap(QSize(18, 18), QIcon::Normal).toImage();
  const QImage disabled = ui().btn_clear_proxy->icon().pixmap(QSize(18, 18), QIcon::Disabled).toImage();
  EXPECT_NE(normal, disabled);
  // With no default or auto-default button, Enter in an ordinary field presses nothing.
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
    EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
  }
}

TEST_F(LayoutTest, FocusChainFollowsTheTabOrder) {
  const QStringList expected = {
      QStringLiteral("edit_username"), QStringLiteral("edit_password"), QStringLiteral("memo_output"),
      QStringLiteral("edit_filter"),   QStringLiteral("lst_albums"),    QStringLiteral("edt_directory"), QStringLiteral("btn_directory"),
      QStringLiteral("btn_login"),     QStringLiteral("btn_fetch"),     QStringLiteral("btn_cancel"),
      // The proxy group, below the client area, is never seen: it takes no focus.
      QStringLiteral("btn_about"),     QStringLiteral("check_ssl"),     QStringLiteral("check_overwrite"),
      QStringLiteral("check_sidecars"),
      // The way to the backup overview comes last, after the controls the form has always had.
      QStringLiteral("btn_overview")};
  QStringList chain;
  // The loop walks the focus chain from the window until it returns to the window. It records only
  // widgets whose policy includes TabFocus, and stops after 200 steps if the chain never comes
  // back.
  QWidget* widget = window->nextInFocusChain();
  for (int steps = 0; widget != window.get() && steps < 200; ++steps) {
    if (widget->focusPolicy() & Qt::TabFocus) chain << widget->objectName();
    widget = widget->nextInFocusChain();
  }
  EXPECT_EQ(chain, expected);
}

// Tab walks only through controls the user sees, whatever the window shows:
// the old API's form, the current API's, or the first start's note, idle or busy.
TEST_F(LayoutTest, TabNeverEntersAControlOutOfSight) {
  const struct {
    const char* name;
    pixhoard::ApiVersion api;
    bool key;
    bool busy;
  } cases[] = {
      {"old API", pixhoard::ApiVersion::Rest1_1_1, true, false},
      {"old API, busy", pixhoard::ApiVersion::Rest1_1_1, true, true},
      {"current API", pixhoard::ApiVersion::V2, true, false},
      {"current API, busy", pixhoard::ApiVersion::V2, true, true},
      {"first start", pixhoard::ApiVersion::Rest1_1_1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pixhoard::ServiceConfig config = offline_config();
    config.api = c.api;
    // The current API's config also gets a secret here, so the key cases do not start as a first
    // start; clearing the key gives the note case.
    if (c.api == pixhoard::ApiVersion::V2) config.api_secret = "app secret";
    if (!c.key) config.api_key.clear();
    window.reset();
    make_window(config);
    show_active();
    if (c.busy) window->set_busy_controls();
    // Each walk starts from About, then presses Tab 40 times, each time from whatever holds focus.
    ui().btn_about->setFocus();
    const QRect client = window->rect();
    QSet<QWidget*> reached;
    for (int presses = 0; presses < 40; ++presses) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      reached.insert(focus);
      // The focused widget's rectangle, mapped into window coordinates, must lie inside the
      // window's rect, which rules out the proxy group below and the memo to the right.
      const QRect place(focus->mapTo(window.get(), QPoint(0, 0)), focus->size());
      EXPECT_TRUE(focus->isVisible()) << focus->objectName().toStdString();
      EXPECT_TRUE(client.contains(place)) << focus->objectName().toStdString();
    }
    // The walk goes round: About comes again, and the list or the way to
    // Preferences is on the way when it takes input.
    EXPECT_TRUE(reached.contains(ui().btn_about));
    // The album list is required on the walk only in the idle cases with a key; the note's
    // Preferences button is required in the first-start case.
    if (!c.busy && c.key) {
      EXPECT_TRUE(reached.contains(ui().lst_albums));
    }
    if (!c.key) {
      EXPECT_TRUE(reached.contains(window->findChild<QWidget*>(QStringLiteral("btn_first_start_preferences"))));
    }
  }
}

}  // namespace
}  // namespace app_test
