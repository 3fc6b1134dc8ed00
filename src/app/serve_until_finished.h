#pragma once
// Waiting on the window's thread for a worker whose last reports need that
// thread: its events are served while waiting, and wait() never blocks long.

#include <QEventLoop>

class QThread;

// Returns once `worker` has finished, or gone.
void serve_until_finished(QThread* worker, QEventLoop::ProcessEventsFlags flags);
