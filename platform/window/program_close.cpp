// Closing the programs of the device screen when the person leaves it (the host window closes):
// the request goes to every program that shows a window, and each program's default window
// procedure ends its main windows as its own Exit would (see input.h, CloseScreenPrograms).
#include <set>

#include "platform/window/device_screen.h"
#include "platform/window/input.h"
#include "platform/window/records.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

const char16_t kCloseRequest[] = u"NvDevice Close";

}  // namespace

void CloseScreenPrograms() {
  std::set<uint32_t> shown;
  for (const ScreenWindow& w : ScreenWindows()) shown.insert(w.pid);
  const UINT message = RegisterWindowMessageW(kCloseRequest);
  for (const WindowRecord& rec : LiveRecords()) {
    // The main windows: top-level and owned by none. What they own goes with them.
    if (!rec.topLevel || rec.parent || !shown.count(rec.pid)) continue;
    PostMessageW(WindowIdToHandle(rec.id), message, 0, 0);
  }
}

LRESULT DefCloseMessage(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  if (msg < 0xC000) return 0;
  static const UINT message = RegisterWindowMessageW(kCloseRequest);
  if (msg != message) return 0;
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  // A program that took WM_CLOSE for a step back still ends: no program stays without a screen.
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  return 1;
}

}  // namespace nvwin
