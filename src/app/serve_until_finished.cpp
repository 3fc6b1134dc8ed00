/*
 * Alternates short event processing with short waits on the worker, ending when the worker
 * finishes.
 */
#include "app/serve_until_finished.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>

void serve_until_finished(QThread* worker, QEventLoop::ProcessEventsFlags flags) {
  // The QPointer turns null if the thread object is deleted while events run, ending the loop.
  const QPointer<QThread> watched = worker;
  while (watched && !watched->isFinished()) {
    QCoreApplication::processEvents(flags, 50);
    if (watched) watched->wait(QDeadlineTimer(10));
  }
}
