#include "app/sign_in_dialog.h"

#include <QPushButton>

#include "ui_sign_in_dialog.h"

namespace {

QString without_spaces(QString text) {
  text.remove(QLatin1Char(' '));
  return text.trimmed();
}

bool six_digits(const QString& text) {
  if (text.size() != 6) return false;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

}  // namespace

SignInDialog::SignInDialog(const QUrl& page, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::SignInDialog>()) {
  ui->setupUi(this);
  const QString address = page.toString(QUrl::FullyEncoded).toHtmlEscaped();
  ui->lbl_page->setText(QStringLiteral("If it did not open, open this page yourself: <a href=\"%1\">%1</a>")
                            .arg(address));
  QPushButton* ok = ui->buttons->button(QDialogButtonBox::Ok);
  ok->setEnabled(false);
  connect(ui->edit_code, &QLineEdit::textChanged, this,
          [ok](const QString& text) { ok->setEnabled(six_digits(without_spaces(text))); });
}

SignInDialog::~SignInDialog() = default;

QString SignInDialog::code() const { return without_spaces(ui->edit_code->text()); }
