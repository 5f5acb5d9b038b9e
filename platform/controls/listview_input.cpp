// The list view under the stylus and the keys. A tap selects and focuses the row (the list
// keeps the stylus until it is lifted) and is told as NM_CLICK on the lift; a tap on a row that
// was already selected, a double tap, a tap with LVS_EX_ONECLICKACTIVATE and the return key
// activate the row (LVN_ITEMACTIVATE). On the header a tap on a title is LVN_COLUMNCLICK (not
// with LVS_NOSORTHEADER) and a drag of a divider changes the column's width, which the parent
// may refuse through HDN_ITEMCHANGING. Every key is told first as LVN_KEYDOWN.
#include <algorithm>

#include "platform/controls/controls.h"
#include "platform/controls/listview_control.h"

namespace nvctl {

LRESULT ListviewControl::OnStylus(UINT msg, WPARAM, LPARAM lParam) {
  const POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      OnStylusDown(p, msg == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEMOVE:
      if (tracking_ && dragColumn_ >= 0) ChangeColumnWidth(dragColumn_, dragStartWidth_ + (p.x - dragStartX_));
      return 0;
    default:
      OnStylusUp(p);
      return 0;
  }
}

void ListviewControl::OnStylusDown(POINT p, bool second) {
  if (GetFocus() != hwnd_) SetFocus(hwnd_);
  tracking_ = true;
  SetCapture(hwnd_);
  if (HasHeader() && p.y >= 0 && p.y < headerHeight_) {
    tapItem_ = -1;
    const int divider = DividerAt(p.x);
    if (divider >= 0) {
      dragColumn_ = divider;
      dragStartX_ = p.x;
      dragStartWidth_ = model_.Column(divider).width;
      return;
    }
    const int column = HeaderColumnAt(p.x);
    if (column >= 0 && !(Style() & LVS_NOSORTHEADER)) {
      pressedColumn_ = column;
      RECT band{0, 0, 0x7FFF, headerHeight_};
      InvalidateRect(hwnd_, &band, FALSE);
    }
    return;
  }
  UINT flags = 0;
  int sub = 0;
  const int item = HitTest(p, &flags, &sub);
  tapItem_ = item;
  tapSubItem_ = sub;
  tapPoint_ = p;
  tapWasSelected_ = second || (model_.Valid(item) && (model_.Item(item).state & LVIS_SELECTED));
  SelectOnly(item);
}

void ListviewControl::OnStylusUp(POINT p) {
  if (!tracking_) return;
  // Letting the stylus go ends the tracking (WM_CAPTURECHANGED), so what it tracked is read first.
  const int dragged = dragColumn_;
  const int column = pressedColumn_;
  tracking_ = false;
  dragColumn_ = -1;
  pressedColumn_ = -1;
  if (GetCapture() == hwnd_) ReleaseCapture();
  if (dragged >= 0) return;
  if (column >= 0) {
    RECT band{0, 0, 0x7FFF, headerHeight_};
    InvalidateRect(hwnd_, &band, FALSE);
    if (p.y >= 0 && p.y < headerHeight_ && HeaderColumnAt(p.x) == column) {
      NotifyItem(LVN_COLUMNCLICK, -1, column, 0, 0, 0, p);
    }
    return;
  }
  if (HasHeader() && tapItem_ < 0 && tapPoint_.y < headerHeight_) return;
  const int item = tapItem_;
  NotifyActivate(NM_CLICK, item, tapSubItem_, tapPoint_);
  if (!model_.Valid(item)) return;
  UINT flags = 0;
  const bool liftedOnIt = HitTest(p, &flags, nullptr) == item;
  if (liftedOnIt && (tapWasSelected_ || (exStyle_ & LVS_EX_ONECLICKACTIVATE))) {
    NotifyActivate(LVN_ITEMACTIVATE, item, tapSubItem_, tapPoint_);
  }
}

LRESULT ListviewControl::OnKey(WPARAM key) {
  NMLVKEYDOWN nm{};
  nm.wVKey = (WORD)key;
  Notify(&nm.hdr, LVN_KEYDOWN);
  const int n = model_.Count();
  if (n == 0) return 0;
  const int focus = NextItem(-1, LVNI_FOCUSED);
  const int line = Report() ? 1 : IconsPerRow();
  const int page = Report() ? core_.RowsPerPage() : core_.RowsPerPage() * IconsPerRow();
  int to = -2;
  switch (key) {
    case VK_UP: to = focus < 0 ? 0 : focus - line; break;
    case VK_DOWN: to = focus < 0 ? 0 : focus + line; break;
    case VK_PRIOR: to = focus < 0 ? 0 : focus - page; break;
    case VK_NEXT: to = focus < 0 ? 0 : focus + page; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_LEFT:
    case VK_RIGHT:
      if (Report()) {
        core_.SetScrollX(core_.ScrollX() + (key == VK_LEFT ? -rowHeight_ : rowHeight_));
        return 0;
      }
      to = focus < 0 ? 0 : focus + (key == VK_LEFT ? -1 : 1);
      break;
    case VK_RETURN:
      if (focus >= 0) NotifyActivate(LVN_ITEMACTIVATE, focus, 0, POINT{0, 0});
      {
        NMHDR hdr{};
        Notify(&hdr, NM_RETURN);
      }
      return 0;
    case VK_SPACE:
      if (Checkboxes() && focus >= 0) {
        const UINT image = (model_.Item(focus).state & LVIS_STATEIMAGEMASK) >> 12;
        SetState(focus, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
      }
      return 0;
    default:
      return 0;
  }
  if (to == -2) return 0;
  SelectOnly(std::clamp(to, 0, n - 1));
  return 0;
}

}  // namespace nvctl
