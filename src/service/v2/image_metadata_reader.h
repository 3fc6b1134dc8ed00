#pragma once
// What the owner wrote about an image, read from the current API's AlbumImage.

#include <QJsonObject>

#include "service/image_metadata.h"

namespace pixhoard::v2 {

// Title, Caption, the keywords (KeywordArray, else Keywords split at ";"),
// the place (Latitude, Longitude, Altitude; 0 or out of range is unset),
// ImageKey and WebUri. Anything missing or malformed stays empty.
ImageMetadata read_image_metadata(const QJsonObject& item);

}  // namespace pixhoard::v2
