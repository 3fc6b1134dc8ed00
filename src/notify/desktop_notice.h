#pragma once
// A notification on the user's desktop through org.freedesktop.Notifications
// on the session bus, so that an unattended run that went wrong is seen the
// same day. Where there is no bus (a server, cron) nothing is shown.

#include <string>

namespace pixhoard::notify {

struct DesktopNotice {
  std::string summary;  // one short line
  std::string body;     // what happened and what to do, a few lines
  bool urgent = false;  // failures stay until dismissed
};

// Sends `notice`; false, with `why`, when no session bus or no notification
// service answers. Waits at most a few seconds for the answer.
bool send_desktop_notice(const DesktopNotice& notice, std::string* why = nullptr);

}  // namespace pixhoard::notify
