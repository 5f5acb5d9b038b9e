// One modal loop for message boxes and dialogs, so both end on WM_QUIT alike.
#include "platform/dialog/modal_loop.h"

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

DisabledOwner::DisabledOwner(HWND owner) {
  HWND top = TopLevelOf(owner);
  if (top && IsWindowEnabled(top)) {
    EnableWindow(top, FALSE);
    top_ = top;
  }
}

void DisabledOwner::Release() {
  if (top_ && IsWindow(top_)) EnableWindow(top_, TRUE);
  top_ = nullptr;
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
