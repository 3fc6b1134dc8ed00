#include "service/v2/keyring_bus.h"

#include <QLibrary>

namespace pixhoard::v2 {
namespace {

// GLib's own declarations, so that GLib's headers are not needed to build:
// the library is there at run time wherever the keyring library uses it.
using BusGet = void* (*)(int bus_type, void* cancellable, void** error);
using SetExitOnClose = void (*)(void* connection, int exit_on_close);
using FreeError = void (*)(void* error);
constexpr int kSessionBus = 2;  // G_BUS_TYPE_SESSION

}  // namespace

void hold_keyring_bus() {
  QLibrary gio(QStringLiteral("gio-2.0"), 0);
  if (!gio.load()) return;
  const auto bus_get = reinterpret_cast<BusGet>(gio.resolve("g_bus_get_sync"));
  const auto set_exit_on_close =
      reinterpret_cast<SetExitOnClose>(gio.resolve("g_dbus_connection_set_exit_on_close"));
  const auto free_error = reinterpret_cast<FreeError>(gio.resolve("g_error_free"));
  if (bus_get == nullptr || set_exit_on_close == nullptr || free_error == nullptr) return;
  void* error = nullptr;
  // Kept for the life of the process: the shared connection is the one the
  // keyring library is given. No bus: nothing to hold, and the keyring says so.
  if (void* connection = bus_get(kSessionBus, nullptr, &error)) {
    set_exit_on_close(connection, 0);
  } else if (error != nullptr) {
    free_error(error);
  }
}

}  // namespace pixhoard::v2
