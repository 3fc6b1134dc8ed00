/*
 * Keeps a list in the user's Qt settings: each entry pairs an output folder's key with the archive
 * ID last seen there and whether that archive held an album. Both lookup and write read the whole
 * list first. A write replaces the whole list and syncs it. Folders are matched by folder_key, so
 * two spellings of one existing folder share one entry.
 */
#include "archive/archive_memory.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <memory>
#include <vector>

namespace pixhoard {
namespace {

const QString kArray = QStringLiteral("archives");
const QString kFolder = QStringLiteral("folder");
const QString kId = QStringLiteral("id");
const QString kHoldsAlbum = QStringLiteral("holds_album");

struct Remembered {
  QString folder;
  QString id;
  bool holds_album = true;
};

// The user's per-user settings, where the window keeps its output folder.
std::unique_ptr<QSettings> user_settings() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QStringLiteral("Pixhoard"), QStringLiteral("Settings"));
}

// One name per folder however it was typed: "~/b/", "/home/me/b" and a link to it.
QString folder_key(const std::string& output_folder) {
  const QFileInfo info(QString::fromStdString(output_folder));
  // canonicalFilePath resolves links but is empty for a path that does not exist, such as a folder
  // on a disk not mounted; the cleaned absolute path, with no link resolved, is the key then.
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

std::vector<Remembered> read_all(QSettings& settings) {
  std::vector<Remembered> all;
  const int count = settings.beginReadArray(kArray);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    const QVariant folder = settings.value(kFolder);
    const QVariant id = settings.value(kId);
    // A hand-edited entry of another type counts as not there.
    if (folder.typeId() == QMetaType::QString && id.typeId() == QMetaType::QString) {
      // Only a plain "false" says no album was ever recorded there.
      const bool holds_album = settings.value(kHoldsAlbum).toString() != QStringLiteral("false");
      all.push_back({folder.toString(), id.toString(), holds_album});
    }
  }
  settings.endArray();
  return all;
}

}  // namespace

std::optional<RememberedArchive> remembered_archive(const std::string& output_folder) {
  const std::unique_ptr<QSettings> settings = user_settings();
  const QString key = folder_key(output_folder);
  for (const Remembered& entry : read_all(*settings)) {
    // An entry with an empty ID is passed over, and the search goes on to later entries; the first
    // match wins.
    if (entry.folder == key && !entry.id.isEmpty()) {
      return RememberedArchive{entry.id.toStdString(), entry.holds_album};
    }
  }
  return std::nullopt;
}

void remember_archive(const std::string& output_folder, const std::string& archive_id,
                      bool holds_album) {
  const std::unique_ptr<QSettings> store = user_settings();
  QSettings& settings = *store;
  const QString key = folder_key(output_folder);
  std::vector<Remembered> all = read_all(settings);
  bool found = false;
  for (Remembered& entry : all) {
    if (entry.folder != key) continue;
    if (entry.id == QString::fromStdString(archive_id)) {
      // Same ID: a true holds_album never goes back to false, and a write happens only to turn
      // false into true.
      if (entry.holds_album || !holds_album) return;  // nothing to write
    } else {
      // A different ID replaces the old one, and holds_album is then taken as given, false
      // included.
      entry.id = QString::fromStdString(archive_id);
    }
    entry.holds_album = holds_album;
    found = true;
  }
  if (!found) all.push_back({key, QString::fromStdString(archive_id), holds_album});
  // Removing the array first leaves exactly the entries of `all` in it, with nothing from a longer
  // earlier list.
  settings.remove(kArray);
  settings.beginWriteArray(kArray, static_cast<int>(all.size()));
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    settings.setArrayIndex(i);
    settings.setValue(kFolder, all[static_cast<std::size_t>(i)].folder);
    settings.setValue(kId, all[static_cast<std::size_t>(i)].id);
    settings.setValue(kHoldsAlbum, all[static_cast<std::size_t>(i)].holds_album);
  }
  settings.endArray();
  // sync's status is not checked, so settings that cannot be written do not stop the caller.
  settings.sync();
}

}  // namespace pixhoard
