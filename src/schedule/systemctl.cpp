/*
 * Runs the chosen systemctl program with "--user" put before the arguments and turns its result
 * into a yes or no about the user manager or a thrown ScheduleError. call() is the only path to
 * the process: it gives it no input, merges stdout and stderr, and waits up to kWaitMs to start
 * and again to finish.
 */
#include "schedule/systemctl.h"

#include <QProcess>
#include <QProcessEnvironment>

#include "schedule/schedule.h"

namespace pixhoard {
namespace {

// A manager that does not answer in this long is taken as none.
constexpr int kWaitMs = 30000;

}  // namespace

Systemctl::Systemctl() {
  const QString chosen = QProcessEnvironment::systemEnvironment().value(
      QStringLiteral("PIXHOARD_SYSTEMCTL"));
  program_ = chosen.isEmpty() ? QStringLiteral("systemctl") : chosen;
}

Systemctl::Outcome Systemctl::call(const QStringList& arguments) const {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(program_, QStringList{QStringLiteral("--user")} + arguments);
  if (!process.waitForStarted(kWaitMs)) {
    return {false, program_.toStdString() + " could not be started: " +
                       process.errorString().toStdString()};
  }
  // A process that overruns is killed and then waited for once more, so no child is left running
  // when the call returns.
  if (!process.waitForFinished(kWaitMs)) {
    process.kill();
    process.waitForFinished();
    return {false, program_.toStdString() + " did not answer"};
  }
  const std::string output = process.readAll().trimmed().toStdString();
  // Success needs both a normal exit and exit code 0; a crash counts as failure whatever code it
  // leaves.
  return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output};
}

bool Systemctl::user_manager_runs(std::string* why) const {
  const Outcome outcome = call({QStringLiteral("show-environment")});
  // `why` is written only on failure, and "no answer" stands in when systemctl printed nothing.
  if (!outcome.ok && why) *why = outcome.output.empty() ? "no answer" : outcome.output;
  return outcome.ok;
}

void Systemctl::run(const QStringList& arguments) const {
  const Outcome outcome = call(arguments);
  if (!outcome.ok) {
    throw ScheduleError("systemctl --user " + arguments.join(QLatin1Char(' ')).toStdString() +
                        " failed" + (outcome.output.empty() ? "" : ": " + outcome.output));
  }
}

}  // namespace pixhoard
