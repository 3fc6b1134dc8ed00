#pragma once
// A keyring of the test's own: a private D-Bus session bus and a Secret Service
// daemon on it, unlocked with a throwaway password, in a temporary folder. Both
// processes are ended by their IDs when it goes. Nothing reaches the user's own
// session or keyring.

#include <string>
#include <vector>
#include <sys/types.h>

namespace pixhoard::v2 {

class PrivateKeyring {
 public:
  // Unlocked: a keyring that answers. Locked: its login keyring made and
  // filled once, then the daemon started again without the password, so every
  // entry waits for an unlock no one can give (the bus starts no prompter).
  // BusOnly: a session bus with no keyring on it.
  enum class State { Unlocked, Locked, BusOnly };

  explicit PrivateKeyring(State state = State::Unlocked);
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // False when the machine has no bus or keyring daemon to run; `problem` says why.
  bool running() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }
  // The bus's address; the process's DBUS_SESSION_BUS_ADDRESS points at it.
  const std::string& address() const { return address_; }

 private:
  // Starts the keyring daemon (given the password when `unlock`) and waits for
  // its name on the bus; false, with problem_ set, when it does not come.
  bool start_keyring(const std::vector<std::string>& env, bool unlock);
  // Locks the keyring that the "default" alias names, through the Secret Service's own call.
  void lock_default_keyring();

  std::string dir_;
  std::string address_;
  std::string problem_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
};

}  // namespace pixhoard::v2
