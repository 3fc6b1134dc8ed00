// Placeholder until the download job lands.

#include "app/main_window.h"

void Tsmugmug_main::btn_fetchClick() {}

void Tsmugmug_main::btn_cancelClick() {}

void Tsmugmug_main::wait_for_download_to_end() {}
