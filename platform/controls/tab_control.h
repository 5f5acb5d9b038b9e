// The "SysTabControl32" class: a row of tabs (at the bottom with TCS_BOTTOM) of which one is
// selected; a tap or the left and right keys change it, asking the parent first with
// TCN_SELCHANGING and telling it with TCN_SELCHANGE, and a tap ends with NM_CLICK.
#pragma once

#include <vector>

#include "platform/controls/dialog_codes.h"
#include "platform/controls/tab.h"
#include "platform/controls/tab_look.h"
#include "platform/window/window.h"

namespace nvctl {

class TabControl {
 public:
  static constexpr char16_t kClassName[] = u"SysTabControl32";
  static void Register();

 private:
  struct Item {
    std::u16string text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
  };

  explicit TabControl(HWND hwnd) : hwnd_(hwnd) {}
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  template <class T>
  friend LRESULT ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  [[nodiscard]] LRESULT DialogCode() const { return DLGC_WANTARROWS; }
  LRESULT OnClassMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled);
  LRESULT OnStylus(UINT msg, LPARAM lParam);
  LRESULT OnKeyDown(WPARAM key, LPARAM lParam);

  [[nodiscard]] TabLook Look() const;
  [[nodiscard]] std::vector<RECT> Rects() const;
  [[nodiscard]] int HitTest(POINT p) const;
  // Sends a notification with only the header; returns the parent's answer.
  LRESULT Notify(UINT code);
  // A change of the selection by the user: the parent may refuse it.
  void Choose(int index);
  int Insert(int at, const TCITEMW* item);
  bool SetItem(int index, const TCITEMW* item);
  bool GetItem(int index, TCITEMW* item) const;
  void Redraw() { InvalidateRect(hwnd_, nullptr, FALSE); }

  HWND hwnd_;
  std::vector<Item> items_;
  int selected_ = -1;
  HFONT font_ = nullptr;
  HIMAGELIST images_ = nullptr;
  int version_ = 0;
  bool tracking_ = false;
};

}  // namespace nvctl
