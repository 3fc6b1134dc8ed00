#include "app/about_window.h"

#include <QKeyEvent>
#include <QTextCursor>

#include "app/about_info.h"
#include "app/error_report.h"
#include "app/fonts.h"
#include "app/icons.h"
#include "app/link_label.h"
#include "app/modal.h"
#include "ui_about_window.h"

Tfrm_about::Tfrm_about(Modal& modal, QWidget* parent)
    : QDialog(parent), ui((init_icons(), init_fonts(), std::make_unique<Ui::Tfrm_about>())), modal_(modal) {
  ui->setupUi(this);
  setFixedSize(432, 362);
  move(458, 259);
  // The window's colour, not the button face.
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  ui->Memo1->viewport()->setCursor(Qt::ArrowCursor);
  ui->StaticText3->setText(homepage_url);
  ui->StaticText4->setText(author_line);
  // Static texts take the width of their text; these two texts are ours, not the layout's.
  for (QLabel* text : {static_cast<QLabel*>(ui->StaticText3), ui->StaticText4}) {
    text->ensurePolished();
    text->resize(text->sizeHint().width(), text->height());
  }
  QTextCursor all(ui->Memo1->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  all.mergeBlockFormat(centred);
  connect(ui->StaticText3, &LinkLabel::clicked, this, guarded(this, &Tfrm_about::StaticText3Click));
  connect(ui->BitBtn1, &QPushButton::clicked, this, guarded(this, &Tfrm_about::BitBtn1Click));
}

Tfrm_about::~Tfrm_about() = default;

void Tfrm_about::StaticText3Click() {
  if (!modal_.open_url(QUrl(homepage_url))) {
    modal_.message(this, QStringLiteral("Unable to start web browser."));
  }
}

void Tfrm_about::BitBtn1Click() { accept(); }

void Tfrm_about::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
