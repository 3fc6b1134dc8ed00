/*
 * Resizes the two status labels to their size hint, so the text shows whole; the height is kept.
 */
#include "app/status_label.h"

#include <QLabel>

void set_status_text(QLabel* label, const QString& text) {
  label->setText(text);
  fit_width_to_text(label);
}

void fit_width_to_text(QLabel* label) {
  const int width = label->sizeHint().width();
  if (width != label->width()) label->resize(width, label->height());
}
