#include <windows.h>

#include "stop_request.h"

namespace pixhoard::cli::test {

// Group 0: every process of this console, this one among them.
bool request_stop() { return ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0; }

}  // namespace pixhoard::cli::test
