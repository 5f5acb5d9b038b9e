// Drawing and hit-testing one level of a popup menu (see menu_popup_window.h).
#include "platform/menu/menu_popup_window.h"

#include <algorithm>
#include <mutex>

#include "platform/draw/gdi.h"
#include "platform/menu/menu.h"
#include "platform/menu/menu_font.h"
#include "platform/window/window.h"

namespace nvmenu {
namespace {

// Shows a laid-out menu in a bare popup window and maps screen points back to its rows. The window
// procedure only paints; the stylus and keys arrive through calls to HitTest, Select and Scroll,
// which change selected_ and first_ and invalidate the window. Painting and hit tests both place
// rows with RowY between ViewTop and ViewBottom, so a change to one of these moves what is drawn
// and what is hit together.
const char16_t kClassName[] = u"NvMenuPopup";

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// The pen has the brush's colour, so the outline becomes part of the shape. The old objects go
// back into the DC before the deletes, because GDI objects must not be deleted while selected.
void FillPolygon(HDC dc, const POINT* points, int count, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  Polygon(dc, points, count);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

}  // namespace

std::unique_ptr<MenuPopupWindow> MenuPopupWindow::Open(HMENU menu, MenuLayout layout,
                                                       const RECT& rect,
                                                       const MenuMetrics& metrics) {
  // The class name is registered once per process, however many levels and menus are opened later.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &MenuPopupWindow::Proc;
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
  });
  std::unique_ptr<MenuPopupWindow> popup(new MenuPopupWindow(menu, std::move(layout), rect, metrics));
  // Created hidden and shown without activation: a menu never takes the activation from the
  // window it serves (its owner would see a deactivation for every menu).
  popup->hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClassName, u"", WS_POPUP,
                                 rect.left, rect.top, rect.right - rect.left,
                                 rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
  if (!popup->hwnd_) return nullptr;
  // The object must be attached before the window is shown: UpdateWindow paints at once, and Proc
  // draws nothing while the pointer is null. That also covers the messages sent during
  // CreateWindowExW.
  SetWindowLongW(popup->hwnd_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(popup.get()));
  ShowWindow(popup->hwnd_, SW_SHOWNA);
  UpdateWindow(popup->hwnd_);
  return popup;
}

MenuPopupWindow::MenuPopupWindow(HMENU menu, MenuLayout layout, const RECT& rect,
                                 const MenuMetrics& metrics)
    : menu_(menu), layout_(std::move(layout)), rect_(rect), metrics_(metrics) {}

MenuPopupWindow::~MenuPopupWindow() {
  if (hwnd_) {
    // Detached first, so messages sent while the window is being destroyed no longer reach an
    // object in its destructor.
    SetWindowLongW(hwnd_, GWL_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

LRESULT MenuPopupWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<MenuPopupWindow*>(GetWindowLongW(hwnd, GWL_USERDATA));
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc && self) self->Paint(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// The pointer goes into layout_, which stays unchanged after construction, so it holds for as long
// as the popup lives.
const MenuRow* MenuPopupWindow::SelectedRow() const {
  if (selected_ < 0 || selected_ >= (int)layout_.Rows().size()) return nullptr;
  return &layout_.Rows()[(size_t)selected_];
}

// The layout keeps its full height while rect_ may be shorter; that difference alone switches the
// menu to scrolling.
bool MenuPopupWindow::Scrolls() const {
  return layout_.Size().cy > rect_.bottom - rect_.top;
}

int MenuPopupWindow::ViewTop() const {
  return metrics_.Border() + (Scrolls() ? metrics_.ScrollRowHeight() : 0);
}

// The end is exclusive. At 96 DPI a scrolling popup 200 high shows rows from 1 + 14 = 15 up to 200
// - 1 - 14 = 185, a view of 170.
int MenuPopupWindow::ViewBottom() const {
  int height = rect_.bottom - rect_.top;
  return height - metrics_.Border() - (Scrolls() ? metrics_.ScrollRowHeight() : 0);
}

// Expects a valid index. With first_ = 3, rows of 20 and a view top of 15, row 5 lies at 15 + 101
// - 61 = 55; rows before first_ come out above the view.
int MenuPopupWindow::RowY(int row) const {
  const auto& rows = layout_.Rows();
  if (!Scrolls()) return rows[(size_t)row].top;
  return ViewTop() + rows[(size_t)row].top - rows[(size_t)first_].top;
}

int MenuPopupWindow::HitTest(POINT p) const {
  if (p.x < rect_.left || p.x >= rect_.right || p.y < rect_.top || p.y >= rect_.bottom) {
    return kOutside;
  }
  int y = p.y - rect_.top;
  // The scroll strips are tested before the rows, since a row cut by the view's end reaches under
  // the lower strip and would otherwise take its taps.
  if (Scrolls() && y < ViewTop()) return kScrollUp;
  if (Scrolls() && y >= ViewBottom()) return kScrollDown;
  const auto& rows = layout_.Rows();
  for (int i = Scrolls() ? first_ : 0; i < (int)rows.size(); ++i) {
    int top = RowY(i);
    if (top >= ViewBottom()) break;
    if (y >= top && y < top + rows[(size_t)i].height) return i;
  }
  return kNoRow;
}

// Not clipped to the view, so a row that is cut or scrolled away still reports its full height.
RECT MenuPopupWindow::RowScreenRect(int row) const {
  int top = rect_.top + RowY(row);
  return RECT{rect_.left, top, rect_.right, top + layout_.Rows()[(size_t)row].height};
}

// An index past the end clears the selection, as -1 does. Selecting the current row again neither
// scrolls nor repaints.
void MenuPopupWindow::Select(int row) {
  if (row >= (int)layout_.Rows().size()) row = -1;
  if (row == selected_) return;
  selected_ = row;
  if (row >= 0) EnsureVisible(row);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void MenuPopupWindow::Scroll(int rows) {
  if (!Scrolls()) return;
  int last = (int)layout_.Rows().size() - 1;
  // The clamp alone could leave the last row by itself at the top, so the loop below pulls first
  // back while the rows still fit. With 20 rows of 20 in a view of 170, a large scroll clamps to
  // 19 and settles at 12: rows 12 to 19 take 160, and one more would need 180.
  int first = std::clamp(first_ + rows, 0, std::max(0, last));
  // Never scroll past the point where the last row sits at the view's bottom.
  while (first > 0 && layout_.Rows()[(size_t)last].top + layout_.Rows()[(size_t)last].height -
                              layout_.Rows()[(size_t)first - 1].top <= ViewBottom() - ViewTop()) {
    --first;
  }
  if (first == first_) return;
  first_ = first;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// Moves first_ by the least that brings the row into view: a row above becomes the first one, a
// row below advances first_ until its bottom fits. It does not repaint; Select invalidates
// afterwards.
void MenuPopupWindow::EnsureVisible(int row) {
  if (!Scrolls()) return;
  if (row < first_) {
    first_ = row;
    return;
  }
  const MenuRow& r = layout_.Rows()[(size_t)row];
  while (first_ < row && RowY(row) + r.height > ViewBottom()) ++first_;
}

void MenuPopupWindow::Paint(HDC dc) const {
  RECT all{0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top};
  Fill(dc, all, GetSysColor(COLOR_MENU));
  MenuFont font(dc, metrics_);
  SetBkMode(dc, TRANSPARENT);
  // A row cut by the view's end is drawn whole; the scroll rows and the frame go over it.
  const auto& rows = layout_.Rows();
  for (int i = Scrolls() ? first_ : 0; i < (int)rows.size(); ++i) {
    int y = RowY(i);
    if (y >= ViewBottom()) break;
    PaintRow(dc, i, y);
  }
  if (Scrolls()) {
    // Inset by one pixel on the outer sides, which leaves room for the frame drawn last.
    PaintScrollRow(dc, RECT{1, 1, all.right - 1, ViewTop()}, true);
    PaintScrollRow(dc, RECT{1, ViewBottom(), all.right - 1, all.bottom - 1}, false);
  }
  HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
  FrameRect(dc, &all, frame);
  DeleteObject(frame);
}

void MenuPopupWindow::PaintRow(HDC dc, int index, int y) const {
  const MenuRow& row = layout_.Rows()[(size_t)index];
  int width = rect_.right - rect_.left;
  int border = metrics_.Border();
  if (row.IsSeparator()) {
    RECT line{border + metrics_.X(4), y + row.height / 2, width - border - metrics_.X(4),
              y + row.height / 2 + 1};
    Fill(dc, line, GetSysColor(COLOR_BTNSHADOW));
    return;
  }
  bool highlighted = index == selected_;
  COLORREF text = GetSysColor(COLOR_MENUTEXT);
  if (highlighted) {
    Fill(dc, RECT{border, y, width - border, y + row.height}, GetSysColor(COLOR_HIGHLIGHT));
    text = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  // Placed after the highlight, so a grey row keeps its grey text even when selected.
  if (row.state & (MF_GRAYED | MF_DISABLED)) text = GetSysColor(COLOR_GRAYTEXT);
  SetTextColor(dc, text);
  RECT textRect{border + metrics_.CheckColumn(), y,
                width - border - metrics_.ArrowColumn(), y + row.height};
  // DT_NOPREFIX draws an ampersand as a plain character, and a text too wide for its column ends
  // in an ellipsis instead of running under the arrow.
  DrawTextW(dc, row.text.c_str(), (int)row.text.size(), &textRect,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  int midY = y + row.height / 2;
  if (row.state & MF_CHECKED) {
    int cx = border + metrics_.CheckColumn() / 2;
    if (row.type & MFT_RADIOCHECK) {
      // The offsets below count in halves of r. At 96 DPI r is 3, so 2 * 3 / 2 = 3 and 1 * 3 / 2 =
      // 1 in whole pixels, giving a dot that reaches 3 to each side of its centre.
      int r = metrics_.X(3);
      POINT dot[8];
      // An octagon reads as a round dot at menu sizes and needs no ellipse anti-aliasing.
      const int ox[8] = {-1, 1, 2, 2, 1, -1, -2, -2};
      const int oy[8] = {-2, -2, -1, 1, 2, 2, 1, -1};
      for (int k = 0; k < 8; ++k) dot[k] = POINT{cx + ox[k] * r / 2, midY + oy[k] * r / 2};
      FillPolygon(dc, dot, 8, text);
    } else {
      // The first three points run along the tick's upper edge and the last three return along the
      // same line moved down by s, so the stroke is s thick at each DPI.
      int s = metrics_.X(3);
      POINT tick[6] = {{cx - 2 * s, midY}, {cx - s, midY + s}, {cx + 2 * s, midY - 2 * s},
                       {cx + 2 * s, midY - s}, {cx - s, midY + 2 * s}, {cx - 2 * s, midY + s}};
      FillPolygon(dc, tick, 6, text);
    }
  }
  if (row.sub) {
    int ax = width - border - metrics_.ArrowColumn() / 2;
    int s = metrics_.Y(4);
    POINT arrow[3] = {{ax - s / 2, midY - s}, {ax + s / 2, midY}, {ax - s / 2, midY + s}};
    FillPolygon(dc, arrow, 3, text);
  }
}

void MenuPopupWindow::PaintScrollRow(HDC dc, const RECT& r, bool up) const {
  Fill(dc, r, GetSysColor(COLOR_MENU));
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, s = metrics_.Y(4);
  POINT arrow[3];
  if (up) {
    arrow[0] = {cx - s, cy + s / 2};
    arrow[1] = {cx + s, cy + s / 2};
    arrow[2] = {cx, cy - s / 2};
  } else {
    arrow[0] = {cx - s, cy - s / 2};
    arrow[1] = {cx + s, cy - s / 2};
    arrow[2] = {cx, cy + s / 2};
  }
  // The arrow is grey when there is nothing more that way: upwards once first_ is 0, downwards
  // once the last row's bottom lies within the view.
  bool can = up ? first_ > 0 : RowY((int)layout_.Rows().size() - 1) +
                                           layout_.Rows().back().height > ViewBottom();
  FillPolygon(dc, arrow, 3, GetSysColor(can ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
}

}  // namespace nvmenu
