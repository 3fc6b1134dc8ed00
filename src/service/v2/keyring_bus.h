#pragma once
// The session bus the keyring library reaches the Secret Service through.
// GLib's shared connection to it, as made by default, ends the whole program
// (SIGTERM) when the bus goes away: a backup under a timer, or a window,
// would stop because a desktop session ended or a keyring's bus was
// restarted. Where the keyring goes over such a bus, the keyring's thread
// takes the connection first, with that switched off, and keeps it.

namespace pixhoard::v2 {

// Called once on the keyring's thread before its first request.
void hold_keyring_bus();

}  // namespace pixhoard::v2
