#include "cli/saved_settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace pixhoard::cli {
namespace {

// A value of another type (a hand-edited file) counts as not saved.
QString text_value(const QSettings& settings, const QString& name) {
  const QVariant value = settings.value(name);
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

}  // namespace

SavedSettings read_saved_settings() {
  // The window's store: organisation "Pixhoard", application "Settings".
  const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Pixhoard"),
                           QStringLiteral("Settings"));
  SavedSettings saved;
  saved.user = text_value(settings, QStringLiteral("username")).toStdString();
  QString directory = text_value(settings, QStringLiteral("directory"));
  // The window's rule: a folder text shorter than two characters means none.
  if (directory.size() < 2) {
    directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  }
  saved.directory = directory.toStdString();
  const QVariant notify = settings.value(QStringLiteral("notify_success"));
  saved.notify_success = notify.typeId() == QMetaType::Bool ? notify.toBool()
                         : notify.typeId() == QMetaType::QString
                             ? notify.toString() == QStringLiteral("true")
                             : false;
  return saved;
}

}  // namespace pixhoard::cli
