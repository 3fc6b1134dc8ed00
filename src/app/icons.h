#pragma once

// Registers the windows' resource file (icons and logo). Resources compiled
// into a static library are dropped by the linker unless registered by name.
void init_icons();
