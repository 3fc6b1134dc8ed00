#include "app/application.h"

#include <QIcon>
#include <QLocale>
#include <QTranslator>

#include "app/error_report.h"

Application::Application(int& argc, char** argv, Modal& modal)
    : QApplication(argc, argv), modal_(modal) {
  setApplicationName(QStringLiteral("Pixhoard"));
  setApplicationVersion(QStringLiteral(PIXHOARD_VERSION));
  // A desktop shell links the running window to the menu entry of this name.
  setDesktopFileName(QStringLiteral("io.github.pixhoard.Pixhoard"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/pixhoard.svg")));
  // The windows' texts in the user's language where a translation is built in.
  auto* translator = new QTranslator(this);
  if (translator->load(QLocale(), QStringLiteral("pixhoard"), QStringLiteral("_"),
                       QStringLiteral(":/i18n"))) {
    installTranslator(translator);
  }
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    show_error(modal_, activeWindow(), std::current_exception());
    return false;
  }
}
