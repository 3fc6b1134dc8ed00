// The folder chooser: the handler around it and the dialog itself.

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

#include "app/directory_dialog.h"
#include "forms.h"
#include "window_fixture.h"

namespace app_test {
namespace {

// Each test here queues the chooser's answer in modal.directory_answers before it clicks the
// button, and the window reads that answer as the one the user gave.
class DirectoryTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(temp.isValid());
    make_window();
  }
  QTemporaryDir temp;
};

TEST_F(DirectoryTest, CancelLeavesTheFolderUnchanged) {
  ui().edt_directory->setText(QStringLiteral("/start/here"));
  // std::nullopt is a Cancel, and the chooser still opens once, starting at the text the field
  // held.
  modal.directory_answers.push_back(std::nullopt);
  ui().btn_directory->click();
  EXPECT_EQ(modal.texts("choose_directory"), std::vector<QString>{QStringLiteral("/start/here")});
  EXPECT_EQ(ui().edt_directory->text(), QStringLiteral("/start/here"));
}

TEST_F(DirectoryTest, AnAcceptedPathIsCreatedWithItsParentsAndShown) {
  // None of a, b or c exists yet, so the handler must make all three levels.
  const QString chosen = temp.path() + QStringLiteral("/a/b/c");
  modal.directory_answers.push_back(chosen);
  ui().btn_directory->click();
  EXPECT_TRUE(QFileInfo(chosen).isDir());
  EXPECT_EQ(ui().edt_directory->text(), chosen);
  EXPECT_TRUE(modal.texts("error").empty());
}

TEST_F(DirectoryTest, AFolderThatCannotBeMadeIsStillShown) {
  // A plain file where a parent folder should be makes the creation fail. The field still shows
  // the chosen path, and no error box comes up.
  const QString file = temp.path() + QStringLiteral("/plain-file");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const QString chosen = file + QStringLiteral("/below");
  modal.directory_answers.push_back(chosen);
  ui().btn_directory->click();
  EXPECT_FALSE(QFileInfo::exists(chosen));
  EXPECT_EQ(ui().edt_directory->text(), chosen);
  EXPECT_TRUE(modal.texts("error").empty());
}

TEST_F(DirectoryTest, AnEmptyAcceptedNameIsAnError) {
  ui().edt_directory->setText(QStringLiteral("/kept"));
  // An accepted but empty name is the one case that gives the error, and the field keeps its old
  // text.
  modal.directory_answers.push_back(QString());
  ui().btn_directory->click();
  EXPECT_EQ(modal.texts("error"), std::vector<QString>{QStringLiteral("Unable to create directory")});
  EXPECT_EQ(ui().edt_directory->text(), QStringLiteral("/kept"));
}

// The dialog is built on its own, with no window. RecordingModal takes its questions, so each
// confirm is recorded and answered from confirm_answers.
class DirectoryDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp.isValid()); }
  // Clicking the dialog's own Ok button runs the dialog's check on the name, as a user's click
  // would.
  void press_ok(DirectoryDialog& dialog) {
    dialog.ui->buttons->button(QDialogButtonBox::Ok)->click();
  }
  RecordingModal modal;
  QTemporaryDir temp;
};

TEST_F(DirectoryDialogTest, CaptionAndStartingPlace) {
  DirectoryDialog dialog(modal, temp.path());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Directory"));
  EXPECT_EQ(dialog.ui->label_name->text(), QStringLiteral("Directory &Name:"));
  EXPECT_EQ(dialog.ui->edit_name->text(), QDir::toNativeSeparators(temp.path()));
  EXPECT_TRUE(dialog.ui->buttons->button(QDialogButtonBox::Ok));
  EXPECT_TRUE(dialog.ui->buttons->button(QDialogButtonBox::Cancel));
  EXPECT_FALSE(dialog.ui->buttons->button(QDialogButtonBox::Help));
}

TEST_F(DirectoryDialogTest, EmptyOrMissingStartsOnTheCurrentFolder) {
  // An empty start and a start that does not exist both fall back to the program's current folder,
  // in native separators.
  for (const QString& start : {QString(), temp.path() + QStringLiteral("/missing")}) {
    DirectoryDialog dialog(modal, start);
    EXPECT_EQ(dialog.ui->edit_name->text(), QDir::toNativeSeparators(QDir::currentPath()));
  }
}

TEST_F(DirectoryDialogTest, AnExistingFolderIsAcceptedWithoutAQuestion) {
  DirectoryDialog dialog(modal, temp.path());
  dialog.show();
  press_ok(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.accepted_name(), QDir::toNativeSeparators(temp.path()));
  // An existing folder needs no question, so nothing reaches the modal at all.
  EXPECT_TRUE(modal.calls.empty());
}

TEST_F(DirectoryDialogTest, AMissingFolderIsAcceptedOnlyAfterYes) {
  DirectoryDialog dialog(modal, temp.path());
  dialog.show();
  const QString typed = temp.path() + QStringLiteral("/new/deeper");
  dialog.ui->edit_name->setText(typed);
  // The answers are used in order: the first Ok gets No and the second gets Yes. Each Ok asks
  // again, which is why two identical questions are expected.
  modal.confirm_answers = {false, true};
  press_ok(dialog);
  // No returns to the dialog.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  press_ok(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.accepted_name(), typed);
  EXPECT_EQ(modal.texts("confirm"),
            std::vector<QString>(2, QStringLiteral("The specified directory does not exist. Create it?")));
  // The dialog only accepts the name; the handler makes the folder.
  EXPECT_FALSE(QFileInfo::exists(typed));
}

}  // namespace
}  // namespace app_test
