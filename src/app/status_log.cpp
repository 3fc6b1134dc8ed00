/*
 * Defines the status category with only warnings enabled by default, so its info lines need the
 * logging rule.
 */
#include "app/status_log.h"

Q_LOGGING_CATEGORY(lcStatus, "pixhoard.status", QtWarningMsg)
