#pragma once
// The application object: an error that escapes any event handler ends up here
// and is shown in the standard error box; the program then goes on. It also
// gives the program its name, desktop entry and window icon.

#include <QApplication>

class Modal;

class Application : public QApplication {
 public:
  Application(int& argc, char** argv, Modal& modal);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  Modal& modal_;
};
