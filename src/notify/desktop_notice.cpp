/*
 * Sends one notice as a Notify call to the session bus's org.freedesktop.Notifications service,
 * and reports a missing bus or an invalid reply through `why`; nothing is retried.
 */
#include "notify/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QVariantMap>

namespace pixhoard::notify {
namespace {

// The notification service may be slow to start; a run must not hang on it.
constexpr int kAnswerMs = 5000;
// The urgency hint's levels in the notification protocol.
constexpr unsigned char kNormal = 1;
constexpr unsigned char kCritical = 2;

}  // namespace

bool send_desktop_notice(const DesktopNotice& notice, std::string* why) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    if (why) *why = "no session bus: " + bus.lastError().message().toStdString();
    return false;
  }
  QDBusInterface notifications(QStringLiteral("org.freedesktop.Notifications"),
                               QStringLiteral("/org/freedesktop/Notifications"),
                               QStringLiteral("org.freedesktop.Notifications"), bus);
  // A missing or stuck service then shows as an invalid reply after five seconds rather than a
  // hang.
  notifications.setTimeout(kAnswerMs);
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"),
               QVariant::fromValue(static_cast<uchar>(notice.urgent ? kCritical : kNormal)));
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("io.github.pixhoard.Pixhoard"));
  // Arguments in the protocol's order: app name, replaces-id 0 for a new notice, icon, summary,
  // body, no actions, hints, and expiry -1 for the server's default.
  const QDBusReply<uint> reply = notifications.call(
      QStringLiteral("Notify"), QStringLiteral("Pixhoard"), uint{0},
      QStringLiteral("io.github.pixhoard.Pixhoard"), QString::fromStdString(notice.summary),
      QString::fromStdString(notice.body), QStringList(), hints, int{-1});
  if (!reply.isValid()) {
    if (why) *why = reply.error().message().toStdString();
    return false;
  }
  return true;
}

}  // namespace pixhoard::notify
