#pragma once

// The windows are designed for "MS Sans Serif"; where it is missing, fonts of
// about its width stand in, so that captions fit their designed sizes.
void init_fonts();
