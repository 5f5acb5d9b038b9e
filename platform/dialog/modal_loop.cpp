// One modal loop for message boxes and dialogs, so both end on WM_QUIT alike.
#include "platform/dialog/modal_loop.h"

#include <algorithm>
#include <string>

#include "platform/kernel/kernel.h"

namespace nvdlg {

LoopOutcome ModalLoop::Run(const Done& done, const Filter& filter, const Idle& idle) {
  MSG msg{};
  while (!done()) {
    if (idle && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      idle();
      continue;  // the idle step may have ended the loop or queued messages
    }
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage((int)msg.wParam);
      return LoopOutcome::Quit;
    }
    if (got == -1) return LoopOutcome::Failed;
    if (filter && filter(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return LoopOutcome::Done;
}

HWND TopLevelOf(HWND window) {
  for (int depth = 0; window && depth < 256; ++depth) {
    if (!(GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) return window;
    window = GetParent(window);
  }
  return window;
}

namespace {

// The handheld's class of the input panel, which programs find by it.
constexpr char16_t kInputPanelClass[] = u"SipWndClass";

struct HoldSearch {
  DWORD process = 0;
  DWORD threads[2] = {};
  std::vector<HWND> found;
};

BOOL CollectHeld(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<HoldSearch*>(lParam);
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(hwnd, &process);
  if (process != search->process || (thread != search->threads[0] && thread != search->threads[1]))
    return TRUE;
  WCHAR cls[32] = {};
  if (GetClassNameW(hwnd, cls, 32) && std::u16string(cls) == kInputPanelClass) return TRUE;
  if (IsWindowEnabled(hwnd)) search->found.push_back(hwnd);
  return TRUE;
}

}  // namespace

ProgramHold::ProgramHold(HWND owner) {
  HoldSearch search;
  search.threads[0] = GetCurrentThreadId();
  search.process = GetCurrentProcessId();
  HWND top = TopLevelOf(owner);
  search.threads[1] = top ? GetWindowThreadProcessId(top, nullptr) : search.threads[0];
  EnumWindows(CollectHeld, reinterpret_cast<LPARAM>(&search));
  // An owner of another program (a handle passed on a command line) is held as before.
  if (top && IsWindowEnabled(top) &&
      std::find(search.found.begin(), search.found.end(), top) == search.found.end())
    search.found.push_back(top);
  for (HWND window : search.found) {
    EnableWindow(window, FALSE);
    held_.push_back(window);
  }
}

void ProgramHold::Release() {
  for (auto it = held_.rbegin(); it != held_.rend(); ++it)
    if (IsWindow(*it)) EnableWindow(*it, TRUE);
  held_.clear();
}

FocusReturn::FocusReturn() : focus_(GetFocus()), active_(GetActiveWindow()) {}

void FocusReturn::Restore() {
  HWND focus = focus_, active = active_;
  focus_ = active_ = nullptr;
  auto usable = [](HWND w) { return w && IsWindow(w) && IsWindowVisible(w) && IsWindowEnabled(w); };
  if (usable(focus) && usable(TopLevelOf(focus))) {
    // Whatever the box's end activated meanwhile, the keys go where they were.
    if (GetFocus() != focus) SetFocus(focus);
    return;
  }
  if (usable(active) && GetActiveWindow() != active) SetActiveWindow(active);
}

}  // namespace nvdlg
