#pragma once
// What the user does to stop the command line: SIGINT on Linux, Ctrl+C at
// the console on Windows; sent to this very process. False when it cannot be
// sent here (no console to press Ctrl+C in).

namespace pixhoard::cli::test {

bool request_stop();

}  // namespace pixhoard::cli::test
