#pragma once
// A private X server (Xvfb) for the end-to-end test, and the real keyboard and
// mouse input it is driven with (XTest, through xdotool).

#include <chrono>
#include <memory>
#include <string>

namespace pixhoard::e2e {

class ChildProcess;

class XDisplay {
 public:
  XDisplay();  // starts Xvfb on a free display; available() says whether it did
  ~XDisplay();
  bool available() const { return !name_.empty(); }
  const std::string& why_unavailable() const { return why_; }
  const std::string& name() const { return name_; }  // ":N"

  // The id of a mapped top-level window with exactly this title, or 0 after `timeout`.
  unsigned long wait_for_window(const std::string& title, std::chrono::milliseconds timeout,
                                unsigned long other_than = 0);
  void focus(unsigned long window);
  void type(const std::string& text);
  void key(const std::string& keys);  // xdotool key names, e.g. "alt+l", "Tab"
  void click(unsigned long window, int x, int y, const std::string& modifiers = "");
  // Asks the window to close, as a window manager's close button does.
  void request_close(unsigned long window);
  // Writes a PNG of the whole screen, for a failure's diagnosis.
  void screenshot(const std::string& path);

 private:
  bool xdotool(const std::string& args, std::string* out = nullptr);

  std::unique_ptr<ChildProcess> server_;
  std::string name_;
  std::string why_;
};

}  // namespace pixhoard::e2e
