/*
 * Reads a non-negative whole number from a JSON number or a decimal string. For example, 12 and
 * "12" give 12, while 12.5, -3 and "x" give nullopt.
 */
#include "service/v2/json_number.h"

#include <QJsonValue>
#include <QLatin1String>
#include <QString>

namespace pixhoard::v2 {

std::optional<std::int64_t> whole_number(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(QLatin1String(name));
  if (value.isDouble() && value.toInteger(-1) >= 0) return value.toInteger();
  if (value.isString()) {
    bool ok = false;
    const qlonglong number = value.toString().toLongLong(&ok);
    if (ok && number >= 0) return number;
  }
  return std::nullopt;
}

}  // namespace pixhoard::v2
