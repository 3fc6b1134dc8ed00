#pragma once
// The options the window program answers by itself: --help and --version print
// and end the program before any window exists, so they need no display.

#include <optional>

// The exit code when the command line asked only for text (printed to standard
// output), or nothing when the window should start. Qt's own options
// (-platform, -style ...) are left for the application object.
std::optional<int> answer_command_line(int argc, char** argv);
