#pragma once
// The XMP sidecar kept beside a stored photo: what its owner wrote on the
// service (title, caption, keywords, place) and where it came from, in the
// form photo managers read ("IMG_0001.JPG.xmp", Dublin Core and EXIF GPS
// properties). The photo itself is never touched.

#include <string>

#include "service/image_metadata.h"

namespace pixhoard {

// Where the image's own properties go: the image key and its web address.
inline constexpr char kPixhoardXmpNamespace[] = "https://github.com/pixhoard/pixhoard/xmp/1.0/";
inline constexpr char kPixhoardXmpPrefix[] = "pixhoard";

// Whether anything the owner wrote is set: a title, a caption, a keyword or a
// place. The key and the address alone make no sidecar.
bool worth_a_sidecar(const ImageMetadata& metadata);

// The sidecar's whole text, the same bytes for the same metadata. Text that
// XML cannot carry (control characters) is left out. Safe from several
// threads at once. Throws std::runtime_error when the XMP toolkit fails.
std::string xmp_packet(const ImageMetadata& metadata);

// "IMG_0001.JPG" -> "IMG_0001.JPG.xmp": the full name, as darktable and digiKam look for it.
inline std::string sidecar_path_for(const std::string& file_path) { return file_path + ".xmp"; }

// "33,51.408000S": an XMP GPS coordinate (degrees, minutes and the hemisphere).
std::string xmp_coordinate(double degrees, char positive, char negative);

}  // namespace pixhoard
