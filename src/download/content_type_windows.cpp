#include <QByteArray>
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
  return type.name().toStdString();
}

}  // namespace pixhoard
