// The "STATIC" class: a line or block of text aligned left, centred or right, that tells its
// parent of a tap when it has SS_NOTIFY.
#pragma once

#include "platform/controls/dialog_codes.h"
#include "platform/draw/gdi.h"
#include "platform/window/window.h"

namespace nvctl {

class StaticControl {
 public:
  static constexpr char16_t kClassName[] = u"STATIC";
  static void Register();

 private:
  explicit StaticControl(HWND hwnd) : hwnd_(hwnd) {}
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  template <class T>
  friend LRESULT ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // Painted whole in WM_PAINT, with the parent's brush.
  void Redraw() { InvalidateRect(hwnd_, nullptr, TRUE); }
  [[nodiscard]] LRESULT DialogCode() const { return DLGC_STATIC; }
  void Paint();

  HWND hwnd_;
  HFONT font_ = nullptr;
};

}  // namespace nvctl
