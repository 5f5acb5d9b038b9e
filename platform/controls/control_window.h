// Every standard control keeps its own state object in the first extra slot of its window: made
// at WM_NCCREATE, handed each message after that, and deleted at WM_NCDESTROY, so a control's
// state lives exactly as long as its window. One window procedure and one class registration
// serve every control class.
#pragma once

#include <memory>

#include "platform/window/window.h"

namespace nvctl {

// The window procedure of control state T: T(HWND) and T::OnMessage(UINT, WPARAM, LPARAM),
// and, when T has it, T::BeforeDestroy() while the window still holds its state. T declares
// this procedure its friend.
template <class T>
LRESULT ControlWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<T*>(GetWindowLongW(hwnd, 0));
  if (msg == WM_NCCREATE && !self) {
    self = new T(hwnd);
    SetWindowLongW(hwnd, 0, reinterpret_cast<LONG_PTR>(self));
  }
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    if constexpr (requires { self->BeforeDestroy(); }) self->BeforeDestroy();
    SetWindowLongW(hwnd, 0, 0);
    std::unique_ptr<T> owned(self);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return self->OnMessage(msg, wParam, lParam);
}

// Registers a global control class whose windows carry the state slot.
void RegisterControlClass(LPCWSTR name, WNDPROC proc, UINT style);

}  // namespace nvctl
