// The sign-in dialog: OK only for six digits (spaces aside), the digits
// alone as the code, and the page linked for when no browser opened it.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/sign_in_dialog.h"
#include "forms.h"

namespace app_test {
namespace {

TEST(SignInDialogTest, OkOnlyForSixDigitsAndTheCodeWithoutSpaces) {
  const struct {
    const char* typed;
    const char* code;  // nullptr: OK stays off
  } cases[] = {
      {"", nullptr},          {"12345", nullptr},      {"1234567", nullptr},
      {"12345a", nullptr},    {"123456", "123456"},    {" 123 456 ", "123456"},
      {"012345", "012345"},   {"12-345", nullptr},
  };
  SignInDialog dialog(QUrl(QStringLiteral("https://127.0.0.1:9/authorize?oauth_token=t")));
  QPushButton* ok = dialog.ui->buttons->button(QDialogButtonBox::Ok);
  for (const auto& c : cases) {
    dialog.ui->edit_code->setText(QString::fromLatin1(c.typed));
    EXPECT_EQ(ok->isEnabled(), c.code != nullptr) << '"' << c.typed << '"';
    if (c.code != nullptr) {
      EXPECT_EQ(dialog.code().toStdString(), c.code) << c.typed;
    }
  }
}

// The address is shown and linked as it is, never read as markup.
TEST(SignInDialogTest, LinksThePageEscaped) {
  SignInDialog dialog(QUrl(QStringLiteral("https://127.0.0.1:9/authorize?oauth_token=a&Access=Full")));
  const QString text = dialog.ui->lbl_page->text();
  EXPECT_TRUE(text.contains(QStringLiteral("href=\"https://127.0.0.1:9/authorize?oauth_token=a&amp;Access=Full\"")))
      << text.toStdString();
  EXPECT_TRUE(dialog.ui->lbl_page->openExternalLinks());
}

// The user comes back from the browser and types the code at once: the focus
// is in the code box from the start, and Enter then gives the code.
TEST(SignInDialogTest, OpensWithTheFocusInTheCodeBoxAndEnterGivesTheCode) {
  SignInDialog dialog(QUrl(QStringLiteral("https://127.0.0.1:9/authorize?oauth_token=t")));
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 5'000));
  EXPECT_EQ(QApplication::focusWidget(), dialog.ui->edit_code);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("123 456"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.code(), QStringLiteral("123456"));
}

}  // namespace
}  // namespace app_test
