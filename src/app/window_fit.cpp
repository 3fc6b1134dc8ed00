#include "app/window_fit.h"

#include <algorithm>

QSize fitted_window_size(QSize form, QSize room, int scroll_bar) {
  const bool too_tall = form.height() > room.height();
  const bool too_wide = form.width() > room.width();
  // A bar along one side takes room from the other, which may then overflow too.
  const bool needs_vertical_bar = too_tall || (too_wide && form.height() + scroll_bar > room.height());
  const bool needs_horizontal_bar = too_wide || (too_tall && form.width() + scroll_bar > room.width());
  const int width = form.width() + (needs_vertical_bar ? scroll_bar : 0);
  const int height = form.height() + (needs_horizontal_bar ? scroll_bar : 0);
  return {std::min(width, room.width()), std::min(height, room.height())};
}
