/*
 * Maps a "Software\organisation\application[\group...]" path onto a native-format QSettings,
 * creating the key only when asked; SettingsKey keeps the opened settings entered into the group,
 * so names read and written are relative to it. A key that cannot be located or does not exist
 * leaves the SettingsKey closed, and then reads give empty text while writes throw SettingsError.
 */
#include "app/settings_store.h"

#include "app/settings_backing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

struct KeyLocation {
  QString organisation;
  QString application;
  QString group;  // "a/b" below the application's own key, or empty
};

// Example: "Software\Pixhoard\Settings" gives organisation Pixhoard, application Settings and no
// group; "Software\A\B\C\D" gives group "C/D"; fewer than three parts, or a first part other than
// Software in any case, gives nothing.
std::optional<KeyLocation> locate(const QString& key_path) {
  const QStringList parts = key_path.split(u'\\', Qt::SkipEmptyParts);
  if (parts.size() < 3 || parts[0].compare(u"Software", Qt::CaseInsensitive) != 0) {
    return std::nullopt;
  }
  return KeyLocation{parts[1], parts[2], parts.mid(3).join(u'/')};
}

// A file-backed store exists once its file does; the registry counts as existing only when it
// holds a key, the whole application or the group.
bool key_exists(QSettings& settings, const QString& group) {
  if (settings_file_backed(settings) && !QFileInfo::exists(settings.fileName())) return false;
  if (group.isEmpty()) return settings_file_backed(settings) || !settings.allKeys().isEmpty();
  settings.beginGroup(group);
  const bool found = !settings.allKeys().isEmpty();
  settings.endGroup();
  return found;
}

void create_key(const QSettings& settings) {
  if (!settings_file_backed(settings)) return;  // the registry makes the key on the first write
  const QFileInfo file(settings.fileName());
  if (file.exists()) return;
  QDir().mkpath(file.absolutePath());
  // An empty file is enough for key_exists to find the key next time.
  QFile(file.absoluteFilePath()).open(QIODevice::WriteOnly);
}

}  // namespace

SettingsKey::SettingsKey(const QString& key_path, bool can_create) {
  const auto location = locate(key_path);
  if (!location) return;
  auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                              location->organisation, location->application);
  if (!key_exists(*settings, location->group)) {
    // Without can_create, settings_ stays null: is_open is false and reads give empty text.
    if (!can_create) return;
    create_key(*settings);
  }
  if (!location->group.isEmpty()) settings->beginGroup(location->group);
  settings_ = std::move(settings);
}

SettingsKey::~SettingsKey() = default;

QString SettingsKey::read_string(const QString& name) const {
  if (!settings_) return QString();
  const QVariant value = settings_->value(name);
  if (!value.isValid()) return QString();
  // A value stored as anything but text, such as a number, is refused rather than converted.
  if (value.typeId() != QMetaType::QString) {
    throw SettingsError(QStringLiteral("Invalid data type for '%1'").arg(name).toStdString());
  }
  return value.toString();
}

void SettingsKey::write_string(const QString& name, const QString& value) {
  if (settings_) {
    settings_->setValue(name, value);
    // Synced at once, so status reflects this write; a closed key throws the same error.
    settings_->sync();
    if (settings_->status() == QSettings::NoError) return;
  }
  throw SettingsError(QStringLiteral("Failed to set data for '%1'").arg(name).toStdString());
}

QString read_registry_string(const QString& key_path, const QString& value_name) {
  const SettingsKey key(key_path, false);
  return key.read_string(value_name);
}

QString documents_folder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
