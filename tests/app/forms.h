#pragma once
// The classes generated from the windows' .ui files, built with the windows'
// library. Included through this header so that the test program's own
// uic step leaves them alone.

#include "ui_about_window.h"
#include "ui_backup_overview.h"
#include "ui_directory_dialog.h"
#include "ui_main_window.h"
#include "ui_preferences_dialog.h"
#include "ui_sign_in_dialog.h"
