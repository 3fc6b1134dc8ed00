/*
 * Turns an error that escaped a handler into the error box's text, and shows that box through the
 * window's Modal.
 */
#include "app/error_report.h"

#include "app/modal.h"

QString error_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QString();
  }
}

void show_error(Modal& modal, QWidget* parent, std::exception_ptr error) {
  modal.error(parent, error_text(error));
}
