/*
 * Builds the about dialog from its generated form at a fixed size and place, and fills its
 * version, author and homepage texts from about_info.h. It widens labels to fit their text and
 * centres the description. Link and OK clicks go through guarded handlers. The homepage opens
 * through the shared Modal, which shows a message when no browser starts.
 */
#include "app/about_window.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <algorithm>

#include "app/about_info.h"
#include "app/error_report.h"
#include "app/fonts.h"
#include "app/icons.h"
#include "app/link_label.h"
#include "app/modal.h"
#include "ui_about_window.h"

// The comma expression runs init_icons and init_fonts before the form object is made, because ui_
// is initialised from its last operand.
AboutWindow::AboutWindow(Modal& modal, QWidget* parent)
    : QDialog(parent), ui_((init_icons(), init_fonts(), std::make_unique<Ui::AboutWindow>())), modal_(modal) {
  ui_->setupUi(this);
  setFixedSize(432, 362);
  move(458, 259);
  // The window's colour, not the button face.
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  ui_->about_text->viewport()->setCursor(Qt::ArrowCursor);
  ui_->link_homepage->setText(homepage_url);
  ui_->lbl_author->setText(author_line);
  ui_->lbl_version->setText(version_line);
  // A longer version than the designed one widens its label rather than being cut.
  ui_->lbl_version->ensurePolished();
  // Polishing first makes sizeHint use the style's final font; max keeps the designed width when
  // the text is shorter.
  ui_->lbl_version->resize(std::max(ui_->lbl_version->width(), ui_->lbl_version->sizeHint().width()),
                           ui_->lbl_version->height());
  // Static texts take the width of their text; these two texts are ours, not the layout's.
  for (QLabel* text : {static_cast<QLabel*>(ui_->link_homepage), ui_->lbl_author}) {
    text->ensurePolished();
    // Unlike the version label, these may also shrink to their text's width.
    text->resize(text->sizeHint().width(), text->height());
  }
  QTextCursor all(ui_->about_text->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  // Merging changes only the alignment of every block and keeps the rest of each block's format.
  all.mergeBlockFormat(centred);
  connect(ui_->link_homepage, &LinkLabel::clicked, this, guarded(this, &AboutWindow::open_homepage));
  connect(ui_->btn_ok, &QPushButton::clicked, this, guarded(this, &AboutWindow::on_ok_clicked));
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::open_homepage() {
  // A false return from open_url means no browser was started.
  if (!modal_.open_url(QUrl(homepage_url))) {
    modal_.message(this, QStringLiteral("Unable to start web browser."));
  }
}

void AboutWindow::on_ok_clicked() { accept(); }

void AboutWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Accepting and returning here keeps QDialog::keyPressEvent from rejecting and closing the
    // dialog; every other key still reaches it.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
