#include <QByteArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QMimeType>

#include "download/content_type.h"

namespace pixhoard {

std::string content_type_of(const std::string& bytes) {
  if (bytes.empty()) return {};
  // QMimeDatabase may be used from any thread.
  const QMimeDatabase database;
  const QMimeType type =
      database.mimeTypeForData(QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size())));
  // The database's answer when no magic matched says nothing about the bytes.
  if (!type.isValid() || type.isDefault()) return {};
  // The database has no magic for JSON, which libmagic reads: a service's
  // error reply in place of a photo must be told on both platforms.
  if (type.name() == QLatin1String("text/plain") &&
      !QJsonDocument::fromJson(QByteArray::fromStdString(bytes)).isNull()) {
    return "application/json";
  }
  return type.name().toStdString();
}

}  // namespace pixhoard
