// The window on a screen too small for its form: shrunk to the screen, the
// form scrolling inside, every control still reached (Tab scrolls to it).

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <algorithm>

#include "app/main_window.h"
#include "app/window_fit.h"

void MainWindow::fit_into(QSize room) {
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
  const QSize size = fitted_window_size(form_->size(), room, bar);
  // A bar shown once while the area was small would stay beside a form that
  // fits exactly: each side has one only where the form does not fit.
  const bool fits = size == form_->size();
  scroll_->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  scroll_->setHorizontalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  setFixedSize(size);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous() || screen() == nullptr) return;
  // Before the window manager has framed the window its frame is unknown:
  // at least a title bar's height is allowed for.
  const int frame = std::max(frameGeometry().height() - height(),
                             style()->pixelMetric(QStyle::PM_TitleBarHeight));
  fit_into(screen()->availableGeometry().size() - QSize(0, frame));
}
