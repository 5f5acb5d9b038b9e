// The "msctls_updown32" class: two arrow buttons that step a position within a range, shown in
// a buddy window: a number in the buddy's text (UDS_SETBUDDYINT) or, with a list box as buddy,
// the list's selection, as the handheld's spin lists do. UDS_ARROWKEYS lets the buddy's arrow
// keys step it too.
#pragma once

#include "platform/controls/updown.h"
#include "platform/controls/updown_look.h"
#include "platform/window/window.h"

namespace nvctl {

class UpDownControl {
 public:
  static constexpr char16_t kClassName[] = u"msctls_updown32";
  static void Register();

 private:
  explicit UpDownControl(HWND hwnd) : hwnd_(hwnd) {}
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  template <class T>
  friend LRESULT ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT BuddyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnClassMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled);
  LRESULT OnStylus(UINT msg, LPARAM lParam);
  // True when the key steps the control (it is then taken).
  bool OnArrowKey(WPARAM key);

  [[nodiscard]] DWORD Style() const;
  [[nodiscard]] bool ListBuddy() const;
  // The position, read back from the buddy first (its text or its selection).
  [[nodiscard]] int Position();
  void Show(int position);
  // One step up (+1) or down (-1): asks the parent with UDN_DELTAPOS, then moves, shows and
  // tells it with WM_VSCROLL or WM_HSCROLL.
  void Step(int delta);
  HWND SetBuddy(HWND buddy);
  // The buddy is let go while the window still holds this state.
  void BeforeDestroy() { SetBuddy(nullptr); }
  void Align();

  HWND hwnd_;
  HWND buddy_ = nullptr;
  int lower_ = 100;  // the range as given: the lower end may be the larger number
  int upper_ = 0;
  int position_ = 0;
  int base_ = 10;
  int pressed_ = 0;
};

}  // namespace nvctl
