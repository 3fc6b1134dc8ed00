#include "app/sign_in_dialog.h"

#include <QPushButton>

#include "service/v2/v2_sign_in.h"
#include "ui_sign_in_dialog.h"

SignInDialog::SignInDialog(const QUrl& page, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::SignInDialog>()) {
  ui->setupUi(this);
  const QString address = page.toString(QUrl::FullyEncoded).toHtmlEscaped();
  ui->lbl_page->setText(QStringLiteral("If it did not open, open this page yourself: <a href=\"%1\">%1</a>")
                            .arg(address));
  QPushButton* ok = ui->buttons->button(QDialogButtonBox::Ok);
  ok->setEnabled(false);
  connect(ui->edit_code, &QLineEdit::textChanged, this,
          [ok](const QString& text) {
            ok->setEnabled(pixhoard::v2::sign_in_code(text.toStdString()).has_value());
          });
  // The user comes back from the browser with the code to type: the box has
  // the focus from the start, never the link above it.
  ui->edit_code->setFocus(Qt::OtherFocusReason);
}

SignInDialog::~SignInDialog() = default;

QString SignInDialog::code() const {
  return QString::fromStdString(
      pixhoard::v2::sign_in_code(ui->edit_code->text().toStdString()).value_or(std::string()));
}
