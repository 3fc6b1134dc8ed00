#pragma once
// The per-user settings: a key path "Software\<organisation>\<application>[\<group>...]"
// maps onto QSettings in the native format for the user (on Windows exactly that
// key under HKEY_CURRENT_USER; elsewhere Qt's per-user settings file).

#include <QString>
#include <memory>
#include <stdexcept>

class QSettings;

class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline const QString settings_key_path = QStringLiteral("Software\\Pixhoard\\Settings");

class SettingsKey {
 public:
  // Opens the key; a missing key is created only when `can_create` is set.
  SettingsKey(const QString& key_path, bool can_create);
  ~SettingsKey();
  SettingsKey(const SettingsKey&) = delete;
  SettingsKey& operator=(const SettingsKey&) = delete;

  bool is_open() const { return settings_ != nullptr; }
  // Empty text for a missing value or a key that is not open; throws
  // SettingsError for a value that is not text.
  QString read_string(const QString& name) const;
  // Writes and flushes at once; throws SettingsError when the value can't be set.
  void write_string(const QString& name, const QString& value);

 private:
  std::unique_ptr<QSettings> settings_;
};

// Opens the key without creating it and reads one text value: empty when the
// key or the value is missing.
QString read_registry_string(const QString& key_path, const QString& value_name);

// The user's documents folder: the default output folder.
QString documents_folder();
