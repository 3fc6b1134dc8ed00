/*
 * On Windows the native format is the registry, so only other formats count as file-backed.
 */
#include "app/settings_backing.h"

bool settings_file_backed(const QSettings& settings) {
  return settings.format() != QSettings::NativeFormat;
}
