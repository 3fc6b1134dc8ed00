/*
 * Starts a private Xvfb server and drives it through the xdotool command-line tool and direct Xlib
 * calls. The constructor checks that both binaries exist, then tries display numbers :97 to :109,
 * keeping a server only once a client can connect to it. If none works, why_ holds the reason and
 * name_ stays empty. Each input method builds an xdotool command with DISPLAY set to name_ and
 * runs it through popen, ignoring its result. The exception is wait_for_window, which parses the
 * window ids xdotool prints.
 */
#include "x_display.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <thread>

#include "child_process.h"

namespace pixhoard::e2e {
namespace {

// Collects everything the command prints, newlines included; `status` receives pclose's wait
// status, or -1 when popen failed.
std::string run_capture(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return out;
  }
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  *status = pclose(pipe);
  return out;
}

}  // namespace

XDisplay::XDisplay() {
  if (access("/usr/bin/Xvfb", X_OK) != 0) {
    why_ = "Xvfb is not installed (/usr/bin/Xvfb)";
    return;
  }
  if (access("/usr/bin/xdotool", X_OK) != 0) {
    why_ = "xdotool is not installed (/usr/bin/xdotool)";
    return;
  }
  // Try a few display numbers far from the usual ones; Xvfb refuses a taken one.
  for (int n = 97; n < 110 && name_.empty(); ++n) {
    std::string display = ":" + std::to_string(n);
    // A server refused a taken display exits, so running() turns false and the probe loop ends.
    // Unless moved into server_, the ChildProcess is destroyed at the end of this iteration.
    auto server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/Xvfb", display, "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp", "-noreset"},
        std::map<std::string, std::string>{});
    // Ready once a client can connect: up to 30 s, for a busy machine.
    for (int i = 0; i < 600 && server->running(); ++i) {
      // Connecting and disconnecting at once is the readiness probe; 600 tries at 50 ms apart make
      // the 30 s.
      if (Display* d = XOpenDisplay(display.c_str())) {
        XCloseDisplay(d);
        name_ = display;
        // Owning the ChildProcess keeps Xvfb alive until this object goes.
        server_ = std::move(server);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  if (name_.empty()) why_ = "Xvfb could not start on any display from :97 to :109";
}

XDisplay::~XDisplay() = default;

bool XDisplay::xdotool(const std::string& args, std::string* out) {
  int status = 0;
  // stderr is discarded; success means only that xdotool exited with 0.
  std::string text = run_capture("DISPLAY=" + name_ + " /usr/bin/xdotool " + args + " 2>/dev/null", &status);
  if (out != nullptr) *out = text;
  return status == 0;
}

unsigned long XDisplay::wait_for_window(const std::string& title, std::chrono::milliseconds timeout,
                                        unsigned long other_than) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string out;
    // The ^ and $ anchors make the title an exact match; xdotool prints one decimal window id per
    // line.
    if (xdotool("search --onlyvisible --name '^" + title + "$'", &out)) {
      std::size_t pos = 0;
      while (pos < out.size()) {
        std::size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        unsigned long id = std::stoul(line);
        // `other_than` skips a known window, so a second one with the same title, such as a
        // message box, can be found; the default 0 excludes nothing.
        if (id != other_than) return id;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

void XDisplay::focus(unsigned long window) {
  xdotool("windowfocus --sync " + std::to_string(window));
}

void XDisplay::type(const std::string& text) {
  xdotool("type --delay 20 '" + text + "'");
}

void XDisplay::key(const std::string& keys) { xdotool("key --delay 50 " + keys); }

void XDisplay::click(unsigned long window, int x, int y, const std::string& modifiers) {
  std::string w = std::to_string(window);
  // Coordinates are relative to the window; --sync waits until the pointer has arrived before the
  // click.
  xdotool("mousemove --sync --window " + w + " " + std::to_string(x) + " " + std::to_string(y));
  if (!modifiers.empty()) xdotool("keydown " + modifiers);
  xdotool("click 1");
  if (!modifiers.empty()) xdotool("keyup " + modifiers);
}

void XDisplay::screenshot(const std::string& path) {
  int status = 0;
  run_capture("DISPLAY=" + name_ + " import -window root '" + path + "' 2>/dev/null", &status);
}

void XDisplay::request_close(unsigned long window) {
  Display* d = XOpenDisplay(name_.c_str());
  if (d == nullptr) return;
  XEvent event{};
  // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW in data.l[0] is the same request a
  // window manager's close button sends; format 32 makes the data longs.
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &event);
  XFlush(d);
  XCloseDisplay(d);
}

}  // namespace pixhoard::e2e
