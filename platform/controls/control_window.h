// Every standard control keeps its own state object in the first extra slot of its window: made
// at WM_NCCREATE, handed each message after that, and deleted at WM_NCDESTROY, so a control's
// state lives exactly as long as its window. One window procedure and one class registration
// serve every control class.
#pragma once

#include <memory>

#include "platform/controls/dialog_codes.h"
#include "platform/window/window.h"

namespace nvctl {

// The window procedure of control state T: T(HWND) and T::OnMessage(UINT, WPARAM, LPARAM),
// and, when T has it, T::BeforeDestroy() while the window still holds its state. T declares
// this procedure its friend.
//
// Before OnMessage it runs, when T has it, T::OnClassMessage(msg, wParam, lParam, &handled) for
// the messages of T's own class (EM_, TCM_, UDM_...), and then answers what every control
// answers alike, so that OnMessage keeps only what is T's own:
// - WM_ERASEBKGND: 1, since a control paints its whole client area in WM_PAINT;
// - WM_SETFONT and WM_GETFONT for a T with a font_: the font kept, T::FontChanged() run when T
//   has it, and the control redrawn when lParam asks;
// - WM_GETDLGCODE for a T with DialogCode();
// - WM_ENABLE: T::EnableChanged(bool) when T has it, then a redraw.
// A redraw is T::Redraw() when T has it, else the whole control invalidated without erasing.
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
  if constexpr (requires(bool* handled) { self->OnClassMessage(msg, wParam, lParam, handled); }) {
    bool handled = true;
    const LRESULT result = self->OnClassMessage(msg, wParam, lParam, &handled);
    if (handled) return result;
  }
  auto redraw = [&] {
    if constexpr (requires { self->Redraw(); })
      self->Redraw();
    else
      InvalidateRect(hwnd, nullptr, FALSE);
  };
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      if constexpr (requires { self->font_; }) {
        self->font_ = reinterpret_cast<decltype(self->font_)>(wParam);
        if constexpr (requires { self->FontChanged(); }) self->FontChanged();
        if (LOWORD(lParam)) redraw();
        return 0;
      }
      break;
    case WM_GETFONT:
      if constexpr (requires { self->font_; }) return (LRESULT)self->font_;
      break;
    case WM_GETDLGCODE:
      if constexpr (requires { self->DialogCode(); }) return (LRESULT)self->DialogCode();
      break;
    case WM_ENABLE:
      if constexpr (requires { self->EnableChanged(true); }) self->EnableChanged(wParam != 0);
      redraw();
      return 0;
    default:
      break;
  }
  return self->OnMessage(msg, wParam, lParam);
}

// Registers a global control class whose windows carry the state slot.
void RegisterControlClass(LPCWSTR name, WNDPROC proc, UINT style);

}  // namespace nvctl
