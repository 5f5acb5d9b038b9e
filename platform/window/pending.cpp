// The calls of window management and input that are declared for the programs being built on
// them and not yet done: each fails cleanly (ERROR_CALL_NOT_IMPLEMENTED) so that callers see a
// failure, never a made-up success.
#include "platform/window/input.h"
#include "platform/window/screen.h"
#include "platform/window/window.h"

namespace {
// Placeholder bodies let programs link against these window, input and screen calls. Most go
// through one helper that sets the last error and hands back the failure value it is given,
// ignoring the arguments. The last few functions bypass it and return fixed values, do nothing or
// run a callback, leaving the last error as it was.
template <class T>
T NotYet(T value) {
  SetLastError(120L);  // ERROR_CALL_NOT_IMPLEMENTED
  return value;
}
}  // namespace

BOOL SetWindowPos(HWND, HWND, int, int, int, int, UINT) { return NotYet(FALSE); }
BOOL MoveWindow(HWND, int, int, int, int, BOOL) { return NotYet(FALSE); }
// The rectangle is not written, so a caller that ignores the result reads whatever it held before.
BOOL GetWindowRect(HWND, LPRECT) { return NotYet(FALSE); }
BOOL GetClientRect(HWND, LPRECT) { return NotYet(FALSE); }
BOOL ClientToScreen(HWND, LPPOINT) { return NotYet(FALSE); }
BOOL ScreenToClient(HWND, LPPOINT) { return NotYet(FALSE); }
// Zero is also a valid offset for this call, so only the last error tells the two apart.
int MapWindowPoints(HWND, HWND, LPPOINT, UINT) { return NotYet(0); }
// The type is spelled out because a bare nullptr would make T nullptr_t instead of the handle
// type.
HWND GetWindow(HWND, UINT) { return NotYet<HWND>(nullptr); }
HWND GetDesktopWindow() { return NotYet<HWND>(nullptr); }
BOOL IsChild(HWND, HWND) { return NotYet(FALSE); }
BOOL BringWindowToTop(HWND) { return NotYet(FALSE); }
HWND WindowFromPoint(POINT) { return NotYet<HWND>(nullptr); }
HWND ChildWindowFromPoint(HWND, POINT) { return NotYet<HWND>(nullptr); }
BOOL EnableWindow(HWND, BOOL) { return NotYet(FALSE); }
BOOL IsWindowEnabled(HWND) { return NotYet(FALSE); }
HWND SetActiveWindow(HWND) { return NotYet<HWND>(nullptr); }
HWND GetActiveWindow() { return NotYet<HWND>(nullptr); }
HWND SetFocus(HWND) { return NotYet<HWND>(nullptr); }
HWND GetFocus() { return NotYet<HWND>(nullptr); }
HWND SetCapture(HWND) { return NotYet<HWND>(nullptr); }
BOOL ReleaseCapture() { return NotYet(FALSE); }
HWND GetCapture() { return NotYet<HWND>(nullptr); }
// Zero reads as a key that is up; the last error alone marks the failure.
SHORT GetKeyState(int) { return NotYet<SHORT>(0); }
SHORT GetAsyncKeyState(int) { return NotYet<SHORT>(0); }
BOOL RegisterHotKey(HWND, int, UINT, UINT) { return NotYet(FALSE); }
BOOL UnregisterHotKey(HWND, int) { return NotYet(FALSE); }
BOOL GetUpdateRect(HWND, LPRECT, BOOL) { return NotYet(FALSE); }
BOOL SystemParametersInfoW(UINT, UINT, LPVOID, UINT) { return NotYet(FALSE); }
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR) { return NotYet<HCURSOR>(nullptr); }
HCURSOR SetCursor(HCURSOR) { return NotYet<HCURSOR>(nullptr); }
HCURSOR GetCursor() { return NotYet<HCURSOR>(nullptr); }

namespace nvwin {
DWORD InjectStylus(StylusAction, POINT) { return NotYet<DWORD>(0); }
DWORD InjectKey(UINT, bool) { return NotYet<DWORD>(0); }
bool WaitThreadIdle(DWORD, DWORD) { return NotYet(false); }
bool WaitProgramIdle(DWORD) { return NotYet(false); }
// The callback runs on the calling thread before this returns, whatever the thread id, so a caller
// must not hold a lock that the callback takes. An empty function is skipped, since calling it
// would throw.
void WhenThreadIdle(DWORD, std::function<void()> done) {
  if (done) done();
}
void ReserveStrip(const char*, ScreenEdge, int) {}
// All four edges are 0, so width and height are 0 as well.
RECT WorkArea() { return RECT{}; }
HCURSOR CurrentCursor() { return nullptr; }
// The value is constant, so comparing it with an earlier one never shows a change.
uint64_t ScreenGeneration() { return 0; }
}  // namespace nvwin
