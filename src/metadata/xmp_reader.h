#pragma once
// A sidecar's packet read back into the metadata Pixhoard writes there: title,
// caption, keywords, place, image key and address. For telling a sidecar of
// Pixhoard's own, whose index record was lost, from one another program wrote.

#include <optional>
#include <string>

#include "service/image_metadata.h"

namespace pixhoard {

// What `packet` says of the properties xmp_packet() writes, in their forms
// there (a default-language title and caption, a bag of keywords, coordinates
// as degrees, minutes and hemisphere, centimetres of altitude); any other
// property, or one in another form, is passed over. Nothing when the packet
// is not XMP the toolkit can read. Safe from several threads at once.
std::optional<ImageMetadata> read_xmp_packet(const std::string& packet);

}  // namespace pixhoard
