#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

const char* const kDescription =
    "Makes a local copy of your photo albums held on the SmugMug photo service.\n"
    "\n"
    "The service is chosen by the environment, read at start-up:\n"
    "  PIXHOARD_API_HOST    the service's host (api.smugmug.com)\n"
    "  PIXHOARD_API_KEY     the API key the service issued for this program\n"
    "  PIXHOARD_HTTPS_PORT  port of the secure endpoint (443)\n"
    "  PIXHOARD_HTTP_PORT   port of the plain endpoint (80)\n"
    "  PIXHOARD_CA_FILE     a PEM file of certificates to trust in place of the system's\n"
    "\n"
    "See man pixhoard for more.";

}  // namespace

std::optional<int> answer_command_line(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromUtf8(kDescription));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  // An option this parser does not know may be one of Qt's; the application
  // object takes those, so a failed parse is no error here.
  parser.parse(arguments);
  const bool wants_help = parser.isSet(help) || parser.isSet(QStringLiteral("help-all"));
  if (!wants_help && !parser.isSet(version)) return std::nullopt;

  // The help text names the program from the application object; a core one
  // needs no display and is gone before the window's own is made.
  int core_argc = 1;
  QCoreApplication core(core_argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Pixhoard"));
  QCoreApplication::setApplicationVersion(QStringLiteral(PIXHOARD_VERSION));
  const QString text = wants_help ? parser.helpText()
                                  : QStringLiteral("Pixhoard %1\n").arg(QCoreApplication::applicationVersion());
  std::fputs(text.toLocal8Bit().constData(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
