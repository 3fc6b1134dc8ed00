#pragma once
// The job's status and every message box, as lines on standard error for anyone
// who runs the program from a terminal or a script. Off by default; enable with
// QT_LOGGING_RULES="pixhoard.status.info=true". Never carries a password.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStatus)
