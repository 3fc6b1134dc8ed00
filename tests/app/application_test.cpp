// Errors that escape a handler: shown once in the standard error box, and the
// program goes on.

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QEvent>
#include <stdexcept>

#include "app/error_report.h"
#include "window_fixture.h"

namespace app_test {
namespace {

// Throws only on QEvent::User: a std::runtime_error, or a plain int once throw_standard is false.
// Every other event goes to QObject as usual.
class Thrower : public QObject {
 public:
  bool throw_standard = true;
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    if (throw_standard) throw std::runtime_error("Socket Error # 111\r\nConnection refused.");
    throw 42;
  }
};

TEST(ApplicationTest, AnErrorFromAnEventHandlerIsShownAndTheEventReportsFailure) {
  application_modal().calls.clear();
  Thrower thrower;
  QEvent first(QEvent::User);
  // The escaped error is caught and shown, and sendEvent reports the event as not handled, so the
  // program goes on.
  EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &first));
  thrower.throw_standard = false;
  QEvent second(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &second));
  EXPECT_EQ(application_modal().texts("error"),
            (std::vector<QString>{QStringLiteral("Socket Error # 111\r\nConnection refused."), QString()}));
  // The application's modal is shared by every test, so it is cleared again for the tests that
  // follow.
  application_modal().calls.clear();
}

TEST(ApplicationTest, NamesItsDesktopEntryAndShowsTheProgramIconOnItsWindows) {
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("io.github.pixhoard.Pixhoard"));
  EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral(PIXHOARD_VERSION));
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_FALSE(icon.pixmap(64, 64).isNull());
}

// Its modal() hands the wrapper the recorder, so errors from fail are recorded there instead of
// shown.
struct Handler {
  RecordingModal recorder;
  int runs = 0;
  Modal& modal() { return recorder; }
  void fail() {
    ++runs;
    throw std::runtime_error("HTTP/1.1 500 Internal Server Error");
  }
};

TEST(ApplicationTest, GuardedHandlersShowTheirErrorThroughTheWindowsSeam) {
  Handler handler;
  auto wrapped = guarded(&handler, &Handler::fail);
  wrapped();
  // The wrapper does not rethrow, so it can run again, and each run reports its own error.
  wrapped();
  EXPECT_EQ(handler.runs, 2);
  EXPECT_EQ(handler.recorder.texts("error"),
            std::vector<QString>(2, QStringLiteral("HTTP/1.1 500 Internal Server Error")));
}

}  // namespace
}  // namespace app_test
