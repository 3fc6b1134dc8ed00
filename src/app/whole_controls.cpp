/*
 * Raises the window's minimum size to what its layout needs, including wrapped texts' height, and
 * grows the window if it is smaller.
 */
#include "app/whole_controls.h"

#include <QLayout>
#include <QWidget>
#include <algorithm>

void keep_controls_whole(QWidget& window) {
  QLayout* layout = window.layout();
  if (layout == nullptr) return;
  // Forces the layout to compute its sizes now, before they are read.
  layout->activate();
  const QSize least = layout->totalMinimumSize();
  const int width = std::max(least.width(), window.minimumWidth());
  int height = std::max(least.height(), window.minimumHeight());
  // Wrapped texts need more height at a narrow width; their height at this width is what counts.
  if (layout->hasHeightForWidth()) height = std::max(height, layout->totalHeightForWidth(width));
  window.setMinimumSize(width, height);
  // The window only grows, never shrinks.
  window.resize(window.size().expandedTo(window.minimumSize()));
}
