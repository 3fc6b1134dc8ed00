#pragma once
// The main window's generated form, built with the windows' library. Included
// through this header so that the benchmark's own uic step leaves it alone.

#include "ui_main_window.h"
