/*
 * Runs the routine on the context object's thread through a blocking queued call, catching any
 * exception there and raising it again here once the call returns.
 */
#include "app/window_thread_call.h"

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <stdexcept>

void run_on_ui(QObject* context, const std::function<void()>& routine) {
  std::exception_ptr error;
  const bool ran = QMetaObject::invokeMethod(
      context,
      [&] {
        try {
          routine();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (!ran) throw std::runtime_error("The window has closed.");
  if (error) std::rethrow_exception(error);
}
