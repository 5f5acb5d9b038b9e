// One open level of a tracked popup menu: the window that shows a menu's rows beside or below
// its parent, its highlighted row and, for a menu taller than the screen, its scroll position.
// The tracker owns one per open level; the window lives exactly as long as the object.
// Internal to the layer.
#pragma once

#include <memory>

#include "platform/base/types.h"
#include "platform/menu/menu_layout.h"

namespace nvmenu {

class MenuPopupWindow {
 public:
  // What lies under a screen point of the popup.
  static constexpr int kNoRow = -1;
  static constexpr int kScrollUp = -2;
  static constexpr int kScrollDown = -3;
  static constexpr int kOutside = -4;

  // Shows the laid-out menu at `rect` (screen coordinates, from the placement rules); null when
  // the window cannot be made.
  [[nodiscard]] static std::unique_ptr<MenuPopupWindow> Open(HMENU menu, MenuLayout layout,
                                                             const RECT& rect,
                                                             const MenuMetrics& metrics);
  ~MenuPopupWindow();
  MenuPopupWindow(const MenuPopupWindow&) = delete;
  MenuPopupWindow& operator=(const MenuPopupWindow&) = delete;

  [[nodiscard]] HWND Window() const { return hwnd_; }
  [[nodiscard]] HMENU Menu() const { return menu_; }
  [[nodiscard]] const RECT& ScreenRect() const { return rect_; }
  [[nodiscard]] const MenuLayout& Layout() const { return layout_; }
  [[nodiscard]] int Selected() const { return selected_; }
  [[nodiscard]] const MenuRow* SelectedRow() const;

  // A row index, kScrollUp, kScrollDown, kNoRow (inside, on no row) or kOutside.
  [[nodiscard]] int HitTest(POINT screen) const;
  // The row's rectangle on the screen as it is shown now (scrolled).
  [[nodiscard]] RECT RowScreenRect(int row) const;
  void Select(int row);
  void Scroll(int rows);

 private:
  MenuPopupWindow(HMENU menu, MenuLayout layout, const RECT& rect, const MenuMetrics& metrics);
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Paint(HDC dc) const;
  void PaintRow(HDC dc, int row, int y) const;
  void PaintScrollRow(HDC dc, const RECT& r, bool up) const;
  // The y of the row's top in the window while the menu is scrolled to first_.
  [[nodiscard]] int RowY(int row) const;
  [[nodiscard]] bool Scrolls() const;
  [[nodiscard]] int ViewTop() const;
  [[nodiscard]] int ViewBottom() const;
  void EnsureVisible(int row);

  HMENU menu_;
  MenuLayout layout_;
  RECT rect_;
  MenuMetrics metrics_;
  HWND hwnd_ = nullptr;
  int selected_ = -1;
  int first_ = 0;  // the first row shown while the menu scrolls
};

}  // namespace nvmenu
