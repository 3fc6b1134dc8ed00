// Construction with and without stored settings, and save_settings.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "app/settings_store.h"
#include "window_fixture.h"

namespace app_test {
namespace {

// Each test starts and ends with the settings file removed and the recorder emptied by WindowTest,
// so no stored value carries over from another test.
class SettingsTest : public WindowTest {};

TEST_F(SettingsTest, FirstStartCreatesTheKeyAndShowsTheDocumentsFolder) {
  // Building the window alone must create the settings file, even with nothing to store.
  ASSERT_FALSE(QFileInfo::exists(settings_file()));
  make_window();
  EXPECT_TRUE(QFileInfo::exists(settings_file()));
  EXPECT_EQ(ui().edit_username->text(), QString());
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  EXPECT_FALSE(documents.isEmpty());
  // The documents folder must lie under the temporary home that the test program sets, so the real
  // user's folder is never shown.
  EXPECT_TRUE(documents.startsWith(QDir::homePath())) << documents.toStdString();
  EXPECT_EQ(ui().edt_directory->text(), documents);
  // A first start raises no message, error or dialog.
  EXPECT_TRUE(modal.calls.empty());
}

struct StoredFolderCase {
  const char* stored;
  bool replaced;  // by the documents folder
};

// Names each parameter by its stored text in the test output.
void PrintTo(const StoredFolderCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.stored);
}

class StoredFolderTest : public WindowTest,
                         public ::testing::WithParamInterface<StoredFolderCase> {};

// A stored folder shorter than two characters ("" and "x") is replaced by the documents folder.
// Two characters or more are kept as stored, even a path that does not exist.
TEST_P(StoredFolderTest, ShortFoldersAreReplacedAtStartUp) {
  store_setting(QStringLiteral("username"), QStringLiteral("someone@example.org"));
  store_setting(QStringLiteral("directory"), QString::fromUtf8(GetParam().stored));
  make_window();
  EXPECT_EQ(ui().edit_username->text(), QStringLiteral("someone@example.org"));
  const QString expected =
      GetParam().replaced ? documents_folder() : QString::fromUtf8(GetParam().stored);
  EXPECT_EQ(ui().edt_directory->text(), expected);
}

INSTANTIATE_TEST_SUITE_P(Folders, StoredFolderTest,
                         ::testing::Values(StoredFolderCase{"", true}, StoredFolderCase{"x", true},
                                           StoredFolderCase{"ab", false},
                                           StoredFolderCase{"/no/such/folder/anywhere", false}));

// A user name of five characters or more saves both values, even an empty
// folder; a shorter one saves neither.
TEST_F(SettingsTest, SaveWritesBothValuesOnlyForAUserNameOfFiveCharacters) {
  // One window serves every case; clear_settings at the start of each case removes the file, so
  // isValid below reflects only that case's save.
  make_window();
  const struct {
    const char* user;
    const char* folder;
    bool saved;
  } cases[] = {
      {"", "/tmp/photos", false},
      {"abcd", "/tmp/photos", false},
      {"abcde", "", true},
      {"abcde", "/tmp/photos", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " | " + c.folder);
    clear_settings();
    ui().edit_username->setText(QString::fromUtf8(c.user));
    ui().edt_directory->setText(QString::fromUtf8(c.folder));
    window->save_settings();
    // stored_setting opens a fresh reader, so these are the values now on disk.
    const QVariant user = stored_setting(QStringLiteral("username"));
    const QVariant directory = stored_setting(QStringLiteral("directory"));
    ASSERT_EQ(user.isValid(), c.saved);
    ASSERT_EQ(directory.isValid(), c.saved);
    if (c.saved) {
      EXPECT_EQ(user.toString(), QString::fromUtf8(c.user));
      EXPECT_EQ(directory.toString(), QString::fromUtf8(c.folder));
    }
  }
}

// window.reset destroys the first window before the second is made, so the second can only see
// what save_settings wrote.
TEST_F(SettingsTest, SavedValuesComeBackAtTheNextStart) {
  make_window();
  ui().edit_username->setText(QStringLiteral("photos@example.org"));
  // The comma and spaces must come back unchanged.
  ui().edt_directory->setText(QStringLiteral("/srv/albums, 2006"));
  window->save_settings();
  window.reset();
  make_window();
  EXPECT_EQ(ui().edit_username->text(), QStringLiteral("photos@example.org"));
  EXPECT_EQ(ui().edt_directory->text(), QStringLiteral("/srv/albums, 2006"));
}

// Searches the raw file: the user name being there proves the save happened, so the password's
// absence means something.
TEST_F(SettingsTest, ThePasswordIsNeverWritten) {
  make_window();
  ui().edit_username->setText(QStringLiteral("someone@example.org"));
  ui().edit_password->setText(QStringLiteral("Very-Secret-Pa55"));
  window->save_settings();
  QFile file(settings_file());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  EXPECT_TRUE(content.contains("someone@example.org"));
  EXPECT_FALSE(content.contains("Very-Secret-Pa55"));
}

TEST_F(SettingsTest, AStoredValueThatIsNotTextFailsTheConstruction) {
  // A list where text is expected; construction must throw SettingsError naming the key, and FAIL
  // triggers if the window is made.
  store_setting(QStringLiteral("username"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
  try {
    make_window();
    FAIL() << "the window was made";
  } catch (const SettingsError& e) {
    EXPECT_STREQ(e.what(), "Invalid data type for 'username'");
  }
}

// With nothing stored, the read returns empty and leaves the file uncreated. A path with a leading
// backslash still finds the value, while a missing value, a nested key or another key each give
// empty.
TEST_F(SettingsTest, ReadRegistryStringNeitherCreatesTheKeyNorFindsMissingValues) {
  EXPECT_EQ(read_registry_string(settings_key_path, QStringLiteral("username")), QString());
  EXPECT_FALSE(QFileInfo::exists(settings_file()));
  store_setting(QStringLiteral("username"), QStringLiteral("found@example.org"));
  EXPECT_EQ(read_registry_string(QStringLiteral("\\Software\\Pixhoard\\Settings"),
                                 QStringLiteral("username")),
            QStringLiteral("found@example.org"));
  EXPECT_EQ(read_registry_string(settings_key_path, QStringLiteral("directory")), QString());
  EXPECT_EQ(read_registry_string(QStringLiteral("Software\\Pixhoard\\Settings\\Nested"),
                                 QStringLiteral("username")),
            QString());
  EXPECT_EQ(read_registry_string(QStringLiteral("Elsewhere"), QStringLiteral("username")),
            QString());
}

// Pointing the user settings path at a plain file makes every write beneath it fail, so
// save_settings must throw.
TEST_F(SettingsTest, ASettingsStoreThatCannotBeWrittenRaisesAnError) {
  make_window();
  ui().edit_username->setText(QStringLiteral("someone@example.org"));
  // Settings placed below a plain file can never be written.
  const QString blocker = QDir::homePath() + QStringLiteral("/not-a-folder");
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString normal = QFileInfo(settings_file()).absolutePath();
  const QString normal_root = QFileInfo(normal).absolutePath();
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker);
  EXPECT_THROW(window->save_settings(), SettingsError);
  // Restores the parent of the settings file's folder, the same path main gave; the check below
  // confirms later tests use the usual file again.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, normal_root);
  QFile::remove(blocker);
  EXPECT_EQ(QFileInfo(settings_file()).absolutePath(), normal);
}

}  // namespace
}  // namespace app_test
