#include "metadata/sidecar_origin.h"

#include <optional>
#include <stdexcept>

#include "metadata/sidecar_check.h"
#include "metadata/xmp_reader.h"
#include "metadata/xmp_sidecar.h"

namespace pixhoard {
namespace {

// Far more than any title, caption and keywords the service keeps.
constexpr std::size_t kLongestOwnSidecar = 1 << 20;

}  // namespace

bool written_by_pixhoard(const std::string& path, const std::string& image_key) {
  if (image_key.empty()) return false;
  try {
    const std::optional<std::string> content = read_sidecar(path, kLongestOwnSidecar);
    if (!content) return false;
    const std::optional<ImageMetadata> carried = read_xmp_packet(*content);
    // Another image's sidecar under this name was put there by someone, not by this image's run.
    if (!carried || carried->image_key != image_key) return false;
    return xmp_packet(*carried) == *content;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace pixhoard
