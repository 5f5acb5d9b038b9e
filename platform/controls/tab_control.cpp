// Tab strips behave as the handheld's: the selection changes as the stylus goes down on another
// tab (unless the parent answers TCN_SELCHANGING with TRUE), NM_CLICK follows as it comes up;
// TCM_SETCURSEL changes it without a word. The control draws no focus mark of its own: the
// programs that give it the focus draw an inverting one on its item rectangle themselves, and a
// second mark would cancel theirs.
#include "platform/controls/tab_control.h"
#include "platform/controls/control_window.h"
#include "platform/controls/dialog_codes.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/controls/control_paint.h"

namespace nvctl {
namespace {

// The right and bottom edges count as outside, so two tabs that share an edge can't both claim a
// point: with tabs at 0..52 and 52..90, x = 52 belongs to the second.
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

void TabControl::Register() {
  // CS_DBLCLKS makes the second of two quick taps arrive as WM_LBUTTONDBLCLK, which is why
  // OnStylus has to treat that message like WM_LBUTTONDOWN.
  RegisterControlClass(kClassName, &TabControl::Proc, CS_GLOBALCLASS | CS_DBLCLKS);
}

LRESULT TabControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlWindowProc<TabControl>(hwnd, msg, wParam, lParam);
}

// Builds a fresh snapshot on each call, so that layout, hit testing and painting all start from
// the current items, style and enabled state and nothing has to be kept in step.
TabLook TabControl::Look() const {
  TabLook look;
  for (const Item& item : items_) look.items.push_back(TabLookItem{item.text, item.image});
  look.selected = selected_;
  look.bottom = (GetWindowLongW(hwnd_, GWL_STYLE) & TCS_BOTTOM) != 0;
  look.enabled = IsWindowEnabled(hwnd_) != FALSE;
  look.font = font_;
  look.images = images_;
  return look;
}

// Measures the tabs anew with the window's DC. Nothing is cached, so a result kept by a caller
// goes stale once the items, the images or the size change.
std::vector<RECT> TabControl::Rects() const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  HDC dc = GetDC(hwnd_);
  std::vector<RECT> rects = TabRects(dc, client, Look());
  ReleaseDC(hwnd_, dc);
  return rects;
}

int TabControl::HitTest(POINT p) const {
  const std::vector<RECT> rects = Rects();
  for (size_t i = 0; i < rects.size(); ++i)
    if (Inside(rects[i], p)) return (int)i;
  // Choose turns down a negative index, so OnStylus can pass this result on unchecked.
  return -1;
}

// The header lives on this stack frame, which is enough because SendMessageW returns only after
// the parent has handled it. Without a parent the answer is 0, which Choose reads as consent.
LRESULT TabControl::Notify(UINT code) {
  NMHDR header{hwnd_, (UINT_PTR)GetDlgCtrlID(hwnd_), code};
  HWND parent = GetParent(hwnd_);
  return parent ? SendMessageW(parent, WM_NOTIFY, header.idFrom, (LPARAM)&header) : 0;
}

void TabControl::Choose(int index) {
  // Stopping at the current index means a tap on the selected tab asks and tells nothing about the
  // selection; OnStylus still sends its NM_CLICK.
  if (index < 0 || index >= (int)items_.size() || index == selected_) return;
  if (Notify(TCN_SELCHANGING)) return;  // the parent keeps the current tab
  // The parent may have changed the items while it was asked.
  if (!IsWindow(hwnd_) || index >= (int)items_.size()) return;
  // Set before TCN_SELCHANGE goes out, so a parent that sends TCM_GETCURSEL from its handler gets
  // the new tab; during TCN_SELCHANGING it still gets the old one.
  selected_ = index;
  Redraw();
  Notify(TCN_SELCHANGE);
}

int TabControl::Insert(int at, const TCITEMW* item) {
  if (!item || at < 0) return -1;
  // A position past the end appends: 99 with three tabs becomes 3, and 3 is what the caller gets
  // back.
  at = std::min(at, (int)items_.size());
  Item made;
  if ((item->mask & TCIF_TEXT) && item->pszText) made.text = item->pszText;
  if (item->mask & TCIF_IMAGE) made.image = item->iImage;
  if (item->mask & TCIF_PARAM) made.param = item->lParam;
  items_.insert(items_.begin() + at, std::move(made));
  // Keeps the same tab selected when another goes in at or before it: with tab 1 selected,
  // inserting at 0 or 1 makes it 2, while inserting at 2 leaves it at 1.
  if (selected_ >= at) ++selected_;
  if (selected_ < 0) selected_ = 0;  // the first tab is selected
  Redraw();
  return at;
}

bool TabControl::SetItem(int index, const TCITEMW* item) {
  if (!item || index < 0 || index >= (int)items_.size()) return false;
  Item& it = items_[(size_t)index];
  if ((item->mask & TCIF_TEXT) && item->pszText) it.text = item->pszText;
  if (item->mask & TCIF_IMAGE) it.image = item->iImage;
  if (item->mask & TCIF_PARAM) it.param = item->lParam;
  // Only the bits in dwStateMask are replaced: state 5 with mask 3 and new value 2 gives (5 & ~3)
  // | (2 & 3) = 6.
  if (item->mask & TCIF_STATE)
    it.state = (it.state & ~item->dwStateMask) | (item->dwState & item->dwStateMask);
  Redraw();
  return true;
}

bool TabControl::GetItem(int index, TCITEMW* item) const {
  if (!item || index < 0 || index >= (int)items_.size()) return false;
  const Item& it = items_[(size_t)index];
  if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
    // cchTextMax includes the terminator, so a buffer of 4 takes at most 3 characters and the
    // zero. The test for > 0 above keeps this subtraction from wrapping round.
    const size_t count = std::min(it.text.size(), (size_t)item->cchTextMax - 1);
    std::memcpy(item->pszText, it.text.data(), count * sizeof(char16_t));
    item->pszText[count] = 0;
  }
  if (item->mask & TCIF_IMAGE) item->iImage = it.image;
  if (item->mask & TCIF_PARAM) item->lParam = it.param;
  if (item->mask & TCIF_STATE) item->dwState = it.state & item->dwStateMask;
  return true;
}

LRESULT TabControl::OnStylus(UINT msg, LPARAM lParam) {
  // The casts to short keep the sign: under capture the stylus can be left of or above the
  // control, and 0xFFFF must then read as -1, not 65535.
  const POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
    if (!IsWindowEnabled(hwnd_)) return 0;
    if (!(GetWindowLongW(hwnd_, GWL_STYLE) & TCS_FOCUSNEVER) && GetFocus() != hwnd_)
      SetFocus(hwnd_);
    // Set before Choose because the parent may take the capture while it handles the
    // notifications; WM_CAPTURECHANGED then clears the flag and the tap ends without NM_CLICK.
    tracking_ = true;
    SetCapture(hwnd_);
    Choose(HitTest(p));
    return 0;
  }
  if (msg == WM_LBUTTONUP && tracking_) {
    // NM_CLICK needs a press that began here, but not a release over a tab: it is sent wherever
    // the stylus comes up.
    tracking_ = false;
    if (GetCapture() == hwnd_) ReleaseCapture();
    Notify(NM_CLICK);
  }
  return 0;
}

LRESULT TabControl::OnKeyDown(WPARAM key, LPARAM lParam) {
  // The keys don't wrap: at either end the key goes to DefWindowProcW. In an empty strip selected_
  // is -1, so neither test passes.
  if (key == VK_LEFT && selected_ > 0) {
    Choose(selected_ - 1);
    return 0;
  }
  if (key == VK_RIGHT && selected_ + 1 < (int)items_.size()) {
    Choose(selected_ + 1);
    return 0;
  }
  return DefWindowProcW(hwnd_, WM_KEYDOWN, key, lParam);
}

LRESULT TabControl::OnClassMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (msg) {
    case TCM_INSERTITEMW:
      return Insert((int)wParam, reinterpret_cast<const TCITEMW*>(lParam));
    case TCM_SETITEMW:
      return SetItem((int)wParam, reinterpret_cast<const TCITEMW*>(lParam)) ? TRUE : FALSE;
    case TCM_GETITEMW:
      return GetItem((int)wParam, reinterpret_cast<TCITEMW*>(lParam)) ? TRUE : FALSE;
    case TCM_GETITEMCOUNT:
      return (LRESULT)items_.size();
    case TCM_DELETEITEM: {
      const int index = (int)wParam;
      if (index < 0 || index >= (int)items_.size()) return FALSE;
      items_.erase(items_.begin() + index);
      // With three tabs and 2 selected, deleting 0 or 2 gives 1. With 1 selected, deleting 1
      // leaves 1, now the tab that followed it. Deleting the only tab gives -1. The parent is not
      // notified.
      if (selected_ > index || selected_ >= (int)items_.size()) --selected_;
      Redraw();
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      items_.clear();
      selected_ = -1;
      Redraw();
      return TRUE;
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS:
      return selected_;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS: {
      // Focus and selection are one value here, so both messages move selected_; only
      // TCM_SETCURSEL reports the former index, which is -1 if there was none.
      const int previous = selected_;
      const int index = (int)wParam;
      if (index < 0 || index >= (int)items_.size()) return -1;
      selected_ = index;
      Redraw();
      return msg == TCM_SETCURSEL ? previous : 0;
    }
    case TCM_GETITEMRECT: {
      const std::vector<RECT> rects = Rects();
      const int index = (int)wParam;
      if (!lParam || index < 0 || index >= (int)rects.size()) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = rects[(size_t)index];
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
      if (!info) return -1;
      const int index = HitTest(info->pt);
      info->flags = index < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
      return index;
    }
    case TCM_GETROWCOUNT:
      return items_.empty() ? 0 : 1;
    case TCM_SETIMAGELIST: {
      HIMAGELIST previous = images_;
      images_ = (HIMAGELIST)lParam;
      Redraw();
      return (LRESULT)previous;
    }
    case TCM_GETIMAGELIST:
      return (LRESULT)images_;
    case TCM_ADJUSTRECT: {
      // Between the whole control and the page area it leaves: the row of tabs.
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      RECT client{};
      GetClientRect(hwnd_, &client);
      HDC dc = GetDC(hwnd_);
      TabLook one = Look();
      // One made-up tab guarantees that front() has an element even when the strip is empty. Its
      // text doesn't matter, as the row height comes from the font and the client height.
      one.items.assign(1, TabLookItem{u"X", -1});
      const RECT row = TabRects(dc, client, one).front();
      ReleaseDC(hwnd_, dc);
      const int height = row.bottom - row.top;
      const bool bottom = (GetWindowLongW(hwnd_, GWL_STYLE) & TCS_BOTTOM) != 0;
      // With a row 24 high and no TCS_BOTTOM, FALSE moves a top edge of 0 to 24 and TRUE moves 24
      // back to 0.
      const int sign = wParam ? -1 : 1;  // TRUE: from a page to the whole control
      if (bottom)
        r->bottom -= sign * height;
      else
        r->top += sign * height;
      return 0;
    }
    case CCM_SETVERSION: {
      const int previous = version_;
      version_ = (int)wParam;
      return previous;
    }
    case CCM_GETVERSION:
      return version_;
    default:
      *handled = false;
      return 0;
  }
}

LRESULT TabControl::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
      return OnStylus(msg, lParam);
    case WM_CAPTURECHANGED:
      if ((HWND)lParam != hwnd_) tracking_ = false;
      return 0;
    case WM_KEYDOWN:
      return OnKeyDown(wParam, lParam);
    case WM_SIZE:
      Redraw();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      RECT client{};
      GetClientRect(hwnd_, &client);
      // PaintTabs fills the whole client area first, which is why Redraw can invalidate without
      // asking for an erase.
      PaintTabs(dc, client, Look());
      EndPaint(hwnd_, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

}  // namespace nvctl
