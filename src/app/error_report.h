#pragma once
// The one place where an error that escaped a handler is shown to the user.

#include <QString>
#include <QWidget>
#include <exception>
#include <type_traits>

class Modal;

// The text the error box shows: what() of a std::exception, empty for anything else.
QString error_text(std::exception_ptr error);

// Shows the error in the application's standard error box.
void show_error(Modal& modal, QWidget* parent, std::exception_ptr error);

// Wraps a handler so that an error it raises is shown instead of unwinding
// through Qt's signal dispatch, which must never see an exception.
template <typename Window, typename Handler>
auto guarded(Window* window, Handler handler) {
  return [window, handler]() {
    try {
      (window->*handler)();
    } catch (...) {
      QWidget* parent = nullptr;
      if constexpr (std::is_base_of_v<QWidget, Window>) parent = window;
      show_error(window->modal(), parent, std::current_exception());
    }
  };
}
