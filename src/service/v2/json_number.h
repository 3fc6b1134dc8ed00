#pragma once
// A count or size in a reply: a JSON number or its text, whole and not negative.

#include <QJsonObject>

#include <cstdint>
#include <optional>

namespace pixhoard::v2 {

// nullopt when `name` is absent, negative, fractional or not a number at all.
std::optional<std::int64_t> whole_number(const QJsonObject& object, const char* name);

}  // namespace pixhoard::v2
