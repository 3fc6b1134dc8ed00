#include "app/application.h"

#include "app/error_report.h"

Application::Application(int& argc, char** argv, Modal& modal)
    : QApplication(argc, argv), modal_(modal) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    show_error(modal_, activeWindow(), std::current_exception());
    return false;
  }
}
