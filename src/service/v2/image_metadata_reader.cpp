/*
 * Turns one JSON object of image data into an ImageMetadata, field by field, with no failure path.
 * Each reader gives an empty string, an empty list or nullopt when a member is missing or has the
 * wrong type. Text is trimmed, and keywords are de-duplicated in first-seen order. All three place
 * values pass the same check: finite, non-zero and within a limit.
 */
#include "service/v2/image_metadata_reader.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace pixhoard::v2 {
namespace {

std::string text_of(const QJsonObject& item, const char* name) {
  const QJsonValue value = item.value(QLatin1String(name));
  // Any non-string value, such as a number or null, yields an empty string rather than its text.
  return value.isString() ? value.toString().trimmed().toStdString() : std::string();
}

// The service sends the place as numbers or as decimal strings.
std::optional<double> place_value(const QJsonObject& item, const char* name, double limit) {
  const QJsonValue value = item.value(QLatin1String(name));
  double number = 0;
  if (value.isDouble()) {
    number = value.toDouble();
  } else if (value.isString()) {
    bool ok = false;
    number = value.toString().trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Zero counts as unset. For example, Latitude " -33.5 " parses to -33.5 and is kept, while 0,
  // "abc" or 95 give nullopt.
  if (!std::isfinite(number) || number == 0 || std::fabs(number) > limit) return std::nullopt;
  return number;
}

void add_keyword(std::vector<std::string>& keywords, const QString& text) {
  const std::string keyword = text.trimmed().toStdString();
  if (keyword.empty()) return;
  // The linear search keeps first-seen order: "sea", " sky", "sea" yields "sea", "sky".
  if (std::find(keywords.begin(), keywords.end(), keyword) == keywords.end()) {
    keywords.push_back(keyword);
  }
}

std::vector<std::string> keywords_of(const QJsonObject& item) {
  std::vector<std::string> keywords;
  const QJsonValue array = item.value(QLatin1String("KeywordArray"));
  if (array.isArray()) {
    for (const QJsonValue& entry : array.toArray()) {
      if (entry.isString()) add_keyword(keywords, entry.toString());
    }
  }
  // The semicolon list is read only when the array gave no usable keyword, so the two sources are
  // never merged.
  if (!keywords.empty()) return keywords;
  const QJsonValue joined = item.value(QLatin1String("Keywords"));
  if (joined.isString()) {
    for (const QString& part : joined.toString().split(QLatin1Char(';'))) add_keyword(keywords, part);
  }
  return keywords;
}

}  // namespace

ImageMetadata read_image_metadata(const QJsonObject& item) {
  ImageMetadata metadata;
  // As the image's own key is read: a number counts too.
  const QJsonValue key = item.value(QLatin1String("ImageKey"));
  metadata.image_key = key.isDouble() ? std::to_string(key.toInteger()) : text_of(item, "ImageKey");
  metadata.web_uri = text_of(item, "WebUri");
  metadata.title = text_of(item, "Title");
  metadata.caption = text_of(item, "Caption");
  metadata.keywords = keywords_of(item);
  metadata.latitude = place_value(item, "Latitude", 90);
  metadata.longitude = place_value(item, "Longitude", 180);
  // Metres; anything beyond the height of the atmosphere is not a place on Earth.
  metadata.altitude = place_value(item, "Altitude", 100000);
  return metadata;
}

}  // namespace pixhoard::v2
