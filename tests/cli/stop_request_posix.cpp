/*
 * Stops this process the way a user would, by raising SIGINT in it.
 */
#include <signal.h>

#include "stop_request.h"

namespace pixhoard::cli::test {

bool request_stop() { return ::raise(SIGINT) == 0; }

}  // namespace pixhoard::cli::test
