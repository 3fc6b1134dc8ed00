/*
 * Computed in floating point, so large byte counts cannot overflow an integer product.
 */
#include "app/progress_position.h"

#include <algorithm>
#include <cmath>

int progress_position(std::int64_t count, std::int64_t content_length) {
  // Unknown length gives 0; e.g. 1 of 3 bytes gives 33, and a count past the length clamps to 100.
  if (content_length <= 0) return 0;
  const double position =
      std::trunc(static_cast<double>(count) / static_cast<double>(content_length) * 100.0);
  return static_cast<int>(std::clamp(position, 0.0, 100.0));
}
