/*
 * Emits clicked only when a left button is released inside the label.
 */
#include "app/link_label.h"

#include <QMouseEvent>

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
  QLabel::mouseReleaseEvent(event);
}
