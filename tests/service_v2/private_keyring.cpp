/*
 * Sets up a throwaway D-Bus session bus and, unless only a bus is asked for, a
 * gnome-keyring-daemon serving the Secret Service on it, both rooted in a fresh folder under /tmp.
 * The constructor checks that both programs are on PATH, starts the bus, reads its address from a
 * pipe and exports it as DBUS_SESSION_BUS_ADDRESS for this process, then hands that address to
 * start_keyring, which waits for the service name. For the Locked state, lock_default_keyring then
 * locks the default collection over the same bus. Any failure stops the set-up and leaves its
 * reason in problem_, and the destructor stops whatever started and removes the folder.
 */
#include "private_keyring.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace pixhoard::v2 {
namespace {

namespace fs = std::filesystem;

// Splits PATH at each ':' and tries dir + "/" + program for execute access; an empty entry, such
// as one after a trailing colon, tries "/" + program, and the `<=` bound lets the entry after the
// last colon be tried.
bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Starts `argv` with the extra environment, stdin and stdout from the given
// descriptors (-1: /dev/null); returns its process ID or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
            int in_fd, int out_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  // Standard error always goes to /dev/null, so a child's complaints never reach the test output.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The extra entries come ahead of the inherited environment.
  std::vector<std::string> env = extra_env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  std::vector<char*> env_ptrs;
  for (std::string& e : env) env_ptrs.push_back(e.data());
  env_ptrs.push_back(nullptr);
  // Copies are made because posix_spawnp takes non-const char pointers, which only a non-const
  // string's data() gives.
  std::vector<std::string> args = argv;
  std::vector<char*> arg_ptrs;
  for (std::string& a : args) arg_ptrs.push_back(a.data());
  arg_ptrs.push_back(nullptr);
  pid_t pid = -1;
  const int failed =
      posix_spawnp(&pid, arg_ptrs[0], &actions, nullptr, arg_ptrs.data(), env_ptrs.data());
  posix_spawn_file_actions_destroy(&actions);
  // pid is only meaningful when posix_spawnp returned 0.
  return failed == 0 ? pid : -1;
}

void end(pid_t pid) {
  // A pid of 0 or -1 would signal a process group or every process, so the -1 left by a failed
  // spawn is never passed to kill.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // 50 polls of 20 ms give the child about one second to exit on SIGTERM before SIGKILL and a
  // blocking wait reap it.
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

PrivateKeyring::PrivateKeyring(State state) {
  // Both programs are required even for BusOnly.
  for (const char* program : {"dbus-daemon", "gnome-keyring-daemon"}) {
    if (!on_path(program)) {
      problem_ = std::string(program) + " is not installed";
      return;
    }
  }
  // mkdtemp rewrites the XXXXXX in place, so pattern holds the created folder's name afterwards.
  char pattern[] = "/tmp/pixhoard-keyring-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    problem_ = "no temporary folder";
    return;
  }
  dir_ = pattern;
  fs::create_directories(dir_ + "/data");
  fs::create_directories(dir_ + "/run");
  // The XDG runtime directory must be readable and writable by its owner alone (mode 0700).
  fs::permissions(dir_ + "/run", fs::perms::owner_all, fs::perm_options::replace);
  const std::vector<std::string> env = {"HOME=" + dir_, "XDG_DATA_HOME=" + dir_ + "/data",
                                        "XDG_RUNTIME_DIR=" + dir_ + "/run"};

  // --nofork keeps the bus as the spawned process, so end() stops the right pid; --print-address=1
  // writes the address to descriptor 1, which spawn points at the pipe.
  std::vector<std::string> bus_command = {"dbus-daemon", "--nofork", "--nopidfile",
                                          "--print-address=1"};
  if (state == State::Unlocked) {
    bus_command.emplace_back("--session");
  } else {
    // No service is started on demand: neither a keyring nor a prompter (which
    // would open on the user's own display).
    const std::string config = dir_ + "/bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:tmpdir=" << dir_
                          << "</listen><policy context=\"default\"><allow send_destination=\"*\" "
                             "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                             "</policy></busconfig>\n";
    bus_command.push_back("--config-file=" + config);
  }
  int address_pipe[2];
  // With O_CLOEXEC neither end leaks into children; only the dup2 copy on descriptor 1 survives
  // the exec.
  if (::pipe2(address_pipe, O_CLOEXEC) != 0) {
    problem_ = "no pipe";
    return;
  }
  // The write end is closed here so that read sees end-of-file once the bus exits.
  bus_ = spawn(bus_command, env, -1, address_pipe[1]);
  ::close(address_pipe[1]);
  // The address is one line; a bus that says nothing within five seconds is not running.
  pollfd wait_for{address_pipe[0], POLLIN, 0};
  char buffer[512];
  // Reads until a newline arrives, the spawn failed (bus_ is -1 and the loop never runs), or a
  // poll finds nothing for five seconds; each poll restarts the five seconds.
  while (bus_ > 0 && address_.find('\n') == std::string::npos && ::poll(&wait_for, 1, 5000) > 0) {
    const ssize_t got = ::read(address_pipe[0], buffer, sizeof buffer);
    if (got <= 0) break;
    address_.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(address_pipe[0]);
  if (address_.find('\n') == std::string::npos) {
    problem_ = "the private bus did not start";
    return;
  }
  // Keeps the text before the first newline as the address.
  address_.resize(address_.find('\n'));
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  if (state == State::BusOnly) return;

  std::vector<std::string> keyring_env = env;
  keyring_env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
  // start_keyring sets problem_ itself on failure.
  if (!start_keyring(keyring_env, true)) return;
  if (state == State::Locked) lock_default_keyring();
}

void PrivateKeyring::lock_default_keyring() {
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address_),
                                                      QStringLiteral("pixhoard-keyring-lock"));
  QDBusInterface service(QStringLiteral("org.freedesktop.secrets"),
                         QStringLiteral("/org/freedesktop/secrets"),
                         QStringLiteral("org.freedesktop.Secret.Service"), bus);
  // A reply of "/" means no collection carries the alias.
  const QDBusReply<QDBusObjectPath> keyring = service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
  QDBusMessage locked;
  if (keyring.isValid() && keyring.value().path() != QStringLiteral("/")) {
    locked = service.call(QStringLiteral("Lock"),
                          QVariant::fromValue(QList<QDBusObjectPath>{keyring.value()}));
  }
  // When no Lock call was made, locked stays a default message whose type is not ReplyMessage, so
  // that case is reported too.
  if (locked.type() != QDBusMessage::ReplyMessage) {
    problem_ = "the private keyring could not be locked: " +
               (keyring.isValid() ? locked.errorMessage() : keyring.error().message()).toStdString();
  }
  // Named connections stay open until disconnected by name.
  QDBusConnection::disconnectFromBus(QStringLiteral("pixhoard-keyring-lock"));
}

bool PrivateKeyring::start_keyring(const std::vector<std::string>& env, bool unlock) {
  int password_pipe[2];
  if (::pipe2(password_pipe, O_CLOEXEC) != 0) {
    problem_ = "no pipe";
    return false;
  }
  std::vector<std::string> command = {"gnome-keyring-daemon", "--foreground",
                                      "--components=secrets"};
  if (unlock) command.emplace_back("--unlock");
  // With unlock, the pipe's read end becomes the daemon's standard input; otherwise it gets
  // /dev/null.
  keyring_ = spawn(command, env, unlock ? password_pipe[0] : -1, -1);
  ::close(password_pipe[0]);
  const std::string password = "throwaway";
  // The write happens after the spawn, and the short password fits in the pipe's buffer; closing
  // the write end then ends the daemon's input.
  const bool written = !unlock || ::write(password_pipe[1], password.data(), password.size()) ==
                                      static_cast<ssize_t>(password.size());
  ::close(password_pipe[1]);
  if (keyring_ <= 0 || !written) {
    problem_ = "the keyring daemon did not start";
    return false;
  }
  // Ready once it owns the Secret Service's name on the bus: at most five seconds.
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address_),
                                                      QStringLiteral("pixhoard-keyring-probe"));
  bool ready = false;
  // 100 checks 50 ms apart: about five seconds.
  for (int i = 0; i < 100 && !ready; ++i) {
    ready = bus.isConnected() &&
            bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("pixhoard-keyring-probe"));
  if (!ready) problem_ = "the keyring daemon did not come up on the private bus";
  return ready;
}

PrivateKeyring::~PrivateKeyring() {
  // The keyring goes first, while its bus is still running.
  end(keyring_);
  end(bus_);
  if (!dir_.empty()) {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir_, ignored);
  }
}

}  // namespace pixhoard::v2
