// The "BUTTON" class: push and default push buttons, check boxes and radio buttons (each also in
// its automatic form), telling the parent of a click with BN_CLICKED.
#pragma once

#include "platform/controls/controls.h"
#include "platform/draw/gdi.h"
#include "platform/window/window.h"

namespace nvctl {

class ButtonControl {
 public:
  static constexpr char16_t kClassName[] = u"BUTTON";
  static void Register();

 private:
  explicit ButtonControl(HWND hwnd) : hwnd_(hwnd) {}
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  template <class T>
  friend LRESULT ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void EnableChanged(bool enabled);
  LRESULT OnStylus(UINT msg, LPARAM lParam);
  LRESULT OnKey(UINT msg, WPARAM key);
  [[nodiscard]] DWORD Kind() const;
  [[nodiscard]] bool Checkable() const;
  void SetPushed(bool pushed);
  void SetCheck(UINT check);
  // A click: the automatic forms change their check first, then the parent hears of it.
  void Click();
  void UncheckGroupSiblings();
  [[nodiscard]] LRESULT DialogCode() const;

  HWND hwnd_;
  HFONT font_ = nullptr;
  UINT check_ = BST_UNCHECKED;
  bool pushed_ = false;
  bool focused_ = false;
  bool tracking_ = false;  // the stylus went down on the button and is still down
};

}  // namespace nvctl
