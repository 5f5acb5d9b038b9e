// A test's own connection to an X server: it sees the host windows a program opens, reads the
// screen's pixels back and works the mouse and keyboard as a person would (XTest), so the host
// window is tested from outside, the way it is used. Kept apart so that no test file meets
// Xlib's macros.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nvtest {

struct XRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class XScreen {
 public:
  // Connects to the display (":N"); null when it cannot.
  [[nodiscard]] static std::unique_ptr<XScreen> Connect(const std::string& display);
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  // The shown window of this title on the screen now; 0 when there is none. (SDL may make and
  // drop windows of the same title while it starts, so only the one left standing counts.)
  [[nodiscard]] unsigned long FindWindow(const std::string& title);
  // Waits until the window's size is width x height (it was asked to change).
  [[nodiscard]] bool WaitForSize(unsigned long window, int width, int height, int timeoutMs);
  // Where the window lies on the screen.
  [[nodiscard]] XRect Place(unsigned long window);
  // The screen's pixels in r, as 0x00RRGGBB, row by row.
  [[nodiscard]] std::vector<uint32_t> ReadScreen(const XRect& r);

  // The pointer's picture as shown now (its pixels, row by row).
  [[nodiscard]] std::vector<uint32_t> Cursor();
  // Waits until the shown pointer's picture is one that wanted accepts (looked at now and each
  // time the server says it changed); false when none came within timeoutMs.
  [[nodiscard]] bool WaitForCursor(const std::function<bool(const std::vector<uint32_t>&)>& wanted,
                                   int timeoutMs);

  // The pointer moves to a screen point, no button pressed; what that changed is done with.
  void Hover(int x, int y);
  // The keyboard goes to the window.
  void Focus(unsigned long window);
  // The left button pressed at a screen point, moved through the points after it, released at
  // the last.
  void Press(const std::vector<std::pair<int, int>>& path);
  // A key pressed and released, by its X name ("Left", "Return", "F1", "a", "7").
  void Type(const std::string& keyName);
  // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
  void AskToClose(unsigned long window);

 private:
  explicit XScreen(void* display);
  std::string TitleOf(unsigned long window);

  void* display_;
  int fixesEvent_ = 0;
};

}  // namespace nvtest
