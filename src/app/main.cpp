// Pixhoard: makes a local copy of a user's photo albums.

#include <curl/curl.h>

#include <cstdio>

#include "app/about_window.h"
#include "app/application.h"
#include "app/command_line.h"
#include "app/error_report.h"
#include "app/main_window.h"
#include "app/qt_modal.h"
#include "service/service_settings.h"

int main(int argc, char** argv) {
  if (const std::optional<int> code = answer_command_line(argc, argv)) return *code;
  // Before any thread exists.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  QtModal modal;
  Application app(argc, argv, modal);

  // The window opens again, with the settings read afresh, when a first start
  // has just been given its key in Preferences. A setting that is missing or
  // unusable never keeps the window shut: it opens, says what is missing and
  // offers Preferences.
  for (bool open = true; open;) {
    const pixhoard::ServiceSetup setup = pixhoard::load_service_setup();
    if (!setup.missing.empty()) std::fprintf(stderr, "%s\n", setup.missing.c_str());

    // An error while the windows are made ends the program after the error box.
    open = false;
    try {
      MainWindow main_window(setup.config, modal);
      main_window.set_missing_setting(QString::fromStdString(setup.missing));
      auto* about = new AboutWindow(modal, &main_window);
      main_window.set_about_window(about);
      main_window.show();
      main_window.offer_to_mend();
      app.exec();
      open = main_window.reopen_requested();
    } catch (...) {
      show_error(modal, nullptr, std::current_exception());
    }
  }
  curl_global_cleanup();
  return 0;
}
