// The list box keeps its texts and item data itself and draws and scrolls them through the list
// core. Indexes out of range answer LB_ERR and change nothing; the parent hears LBN_SELCHANGE
// only for what the user did, never for the program's own LB_SETCURSEL.
#include "platform/controls/listbox_control.h"
#include "platform/controls/control_window.h"

#include <algorithm>
#include <memory>

#include "platform/controls/combo_protocol.h"
#include "platform/controls/control_paint.h"
#include "platform/controls/controls.h"
#include "platform/text/wtext.h"

namespace nvctl {
namespace {

// Runs a single-selection list window: OnMessage sorts the window messages out to the item
// messages, the stylus, the keys and painting. items_ and current_ hold the rows and the
// selection, while core_ holds the row count, height and scroll position, so a change in the
// number of items is followed by SetCount. Stylus, keys and program messages all change the
// selection through Select, which repaints, scrolls and notifies. With dropped_ set in OnCreate,
// the same code serves a combo box and posts the outcome of a tap to combo_.
bool StartsWith(const std::u16string& text, const char16_t* prefix) {
  const size_t n = std::char_traits<char16_t>::length(prefix);
  return n <= text.size() && _wcsnicmp(text.c_str(), prefix, n) == 0;
}

// The casts to short keep the sign: during a capture the stylus can be left of or above the client
// area, and a low word of 0xFFFB must become -5, not 65531.
POINT PointOf(LPARAM lParam) { return POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)}; }

bool InClient(HWND hwnd, POINT p) {
  RECT c{};
  GetClientRect(hwnd, &c);
  return p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom;
}

}  // namespace

void ListboxControl::Register() {
  // Both names share one procedure; OnCreate tells the two roles apart by WS_POPUP, not by the
  // class name.
  for (const char16_t* name : {kClassName, kDroppedClassName}) {
    RegisterControlClass(name, &ListboxControl::Proc, CS_GLOBALCLASS | CS_DBLCLKS);
  }
}

LRESULT ListboxControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlWindowProc<ListboxControl>(hwnd, msg, wParam, lParam);
}

DWORD ListboxControl::Style() const { return (DWORD)GetWindowLongW(hwnd_, GWL_STYLE); }

void ListboxControl::OnCreate(const CREATESTRUCTW* cs) {
  dropped_ = cs && (DWORD)cs->style & WS_POPUP;
  // A popup list must be created with its combo box's window handle as the creation parameter.
  // dropped_ is true only when cs is not null, so cs can be read here.
  combo_ = dropped_ ? (HWND)cs->lpCreateParams : nullptr;
  const DWORD style = Style();
  core_.AllowScrollBars((style & WS_VSCROLL) != 0, (style & WS_HSCROLL) != 0);
  // Comes after dropped_ is set, because the padding of a row depends on it.
  Measure();
}

void ListboxControl::Measure() {
  // A height set by LB_SETITEMHEIGHT stays: later font changes, which also come here, no longer
  // alter it.
  if (customHeight_) return;
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, FontOrSystem(font_));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int height = tm.tmHeight + Scaled(dc, dropped_ ? 6 : 4);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  core_.SetRowHeight(height);
}

// Finds the place by binary search, which needs items_ to be in lstrcmpiW order already. A text
// equal to existing ones goes after them: for "b" in a, b, b, c the answer is 3.
int ListboxControl::SortedPlace(const std::u16string& text) const {
  auto it = std::upper_bound(items_.begin(), items_.end(), text,
                             [](const std::u16string& t, const Item& item) {
                               return lstrcmpiW(t.c_str(), item.text.c_str()) < 0;
                             });
  return (int)(it - items_.begin());
}

int ListboxControl::Insert(int at, const char16_t* text) {
  Item item;
  item.text = text ? text : u"";
  // Any index outside the rows, such as the -1 of LB_INSERTSTRING, means append.
  if (at < 0 || at > (int)items_.size()) at = (int)items_.size();
  items_.insert(items_.begin() + at, std::move(item));
  // Keeps the selection on the same item: with row 2 current, inserting at 1 or 2 makes it 3,
  // inserting at 3 leaves it. No selection (-1) is below any place and stays.
  if (current_ >= at) ++current_;
  core_.SetCount((int)items_.size());
  InvalidateRect(hwnd_, nullptr, FALSE);
  return at;
}

LRESULT ListboxControl::Delete(WPARAM index) {
  if (!Valid(index)) return LB_ERR;
  items_.erase(items_.begin() + (ptrdiff_t)index);
  // Deleting the current row leaves nothing selected, and the parent is not told. Deleting a row
  // above it moves the index along: current 3 becomes 2 when row 1 goes.
  if (current_ == (int)index) {
    current_ = -1;
  } else if (current_ > (int)index) {
    --current_;
  }
  core_.SetCount((int)items_.size());
  InvalidateRect(hwnd_, nullptr, FALSE);
  return (LRESULT)items_.size();
}

void ListboxControl::Reset() {
  // Item data goes without a notification, so whatever a program's LPARAM pointed to remains the
  // program's to free.
  items_.clear();
  current_ = -1;
  core_.SetCount(0);
  core_.SetTopRow(0);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// The first row after the given one (wrapping round) whose text begins with (or is) the text.
int ListboxControl::Find(int after, const char16_t* text, bool exact) const {
  if (!text || items_.empty()) return LB_ERR;
  const int n = (int)items_.size();
  // The search ends with the given row itself: with 5 rows and after = 3 the order is 4, 0, 1, 2,
  // 3. For after = 4 the start is 5, which the remainder below turns into 0. An index outside the
  // rows starts at 0.
  const int start = (after < 0 || after >= n) ? 0 : after + 1;
  for (int i = 0; i < n; ++i) {
    const int row = (start + i) % n;
    const bool hit = exact ? lstrcmpiW(items_[(size_t)row].text.c_str(), text) == 0
                           : StartsWith(items_[(size_t)row].text, text);
    if (hit) return row;
  }
  return LB_ERR;
}

void ListboxControl::Notify(int code) {
  // A dropped list sends no WM_COMMAND at all; its combo box hears of taps through the messages
  // posted in OnStylus.
  if (dropped_ || !(Style() & LBS_NOTIFY)) return;
  HWND parent = GetParent(hwnd_);
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), code), (LPARAM)hwnd_);
}

void ListboxControl::Select(int index, bool byUser) {
  if (index < -1 || index >= (int)items_.size()) index = -1;
  // Choosing the current row again does nothing: no repaint, no scrolling into view and no second
  // LBN_SELCHANGE.
  if (index == current_) return;
  core_.InvalidateRow(current_);
  current_ = index;
  core_.InvalidateRow(current_);
  if (current_ >= 0) core_.EnsureVisible(current_, false);
  // Comes last because the message is sent, not posted: a parent that asks for LB_GETCURSEL while
  // handling it already gets the new row.
  if (byUser) Notify(LBN_SELCHANGE);
}

LRESULT ListboxControl::OnStylus(UINT msg, LPARAM lParam) {
  const POINT p = PointOf(lParam);
  const bool inside = InClient(hwnd_, p);
  // row is -1 outside the client area as well as where no row lies, so row >= 0 below means that a
  // row was really hit.
  const int row = inside ? core_.RowAt(p) : -1;
  if (dropped_) {
    // The dropped list has the stylus while it shows: a tap beside it closes it unchosen.
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
      if (!inside) {
        // Posted rather than sent, so this handler has returned before the combo box acts on the
        // list.
        if (combo_) PostMessageW(combo_, kComboListCancelled, 0, 0);
        return 0;
      }
      tracking_ = true;
      trackStart_ = current_;
      if (row >= 0) Select(row, false);
    } else if (msg == WM_MOUSEMOVE) {
      if (tracking_ && row >= 0) Select(row, false);
    } else if (tracking_) {  // WM_LBUTTONUP
      tracking_ = false;
      // Lifting the stylus where there is no row ends the tracking but chooses nothing.
      if (row >= 0 && combo_) PostMessageW(combo_, kComboListChosen, (WPARAM)row, 0);
    }
    return 0;
  }
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      tracking_ = true;
      // The capture keeps moves coming from outside the window, which the scrolling at the ends in
      // WM_MOUSEMOVE needs.
      SetCapture(hwnd_);
      if (row >= 0) Select(row, true);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (row >= 0) {
        // The first tap has normally selected this row already, so Select returns early and the
        // parent hears only LBN_DBLCLK.
        Select(row, true);
        Notify(LBN_DBLCLK);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (!tracking_) return 0;
      // Dragging along the list selects the row under the stylus, scrolling at its ends.
      if (p.y < 0 && current_ > 0) {
        // Each move above the list goes up one row, and Select scrolls that row into view.
        Select(current_ - 1, true);
      } else if (p.y >= 0 && !inside && current_ + 1 < (int)items_.size()) {
        RECT c{};
        GetClientRect(hwnd_, &c);
        // The branch also catches points to the left or right of the list; only those below its
        // bottom edge step on, the others leave the selection alone.
        if (p.y >= c.bottom) Select(current_ + 1, true);
      } else if (row >= 0) {
        Select(row, true);
      }
      return 0;
    default:  // WM_LBUTTONUP
      tracking_ = false;
      if (GetCapture() == hwnd_) ReleaseCapture();
      return 0;
  }
}

LRESULT ListboxControl::OnKey(WPARAM key) {
  const int n = (int)items_.size();
  // Without rows the clamp below would get the range 0 to -1, for which std::clamp is undefined.
  if (n == 0) return 0;
  const int page = core_.RowsPerPage();
  int to = current_;
  switch (key) {
    case VK_UP:
      to = current_ < 0 ? 0 : current_ - 1;
      break;
    case VK_DOWN:
      to = current_ + 1;
      break;
    case VK_PRIOR:
      to = current_ - page;
      break;
    case VK_NEXT:
      // Without a selection the first page's last row is taken: with 5 rows a page, -1 leads to 4
      // and row 2 leads to 7.
      to = current_ < 0 ? page - 1 : current_ + page;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = n - 1;
      break;
    default:
      return DefWindowProcW(hwnd_, WM_KEYDOWN, key, 0);
  }
  // Keeps the target within the rows: with 8 rows, a step from 5 to 10 ends at 7. Up on row 0
  // stays there and so notifies nobody.
  Select(std::clamp(to, 0, n - 1), true);
  return 0;
}

LRESULT ListboxControl::OnListMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case LB_ADDSTRING: {
      const char16_t* text = (const char16_t*)lParam;
      const int at = (Style() & LBS_SORT) ? SortedPlace(text ? text : u"") : (int)items_.size();
      return Insert(at, text);
    }
    case LB_INSERTSTRING:
      // With 3 items the indexes 0 to 3 are taken, 3 being the place after the last row, and -1
      // appends; 4 is refused.
      if ((int)wParam != -1 && (size_t)wParam > items_.size()) return LB_ERR;
      return Insert((int)wParam, (const char16_t*)lParam);
    case LB_DELETESTRING:
      return Delete(wParam);
    case LB_RESETCONTENT:
      Reset();
      return 0;
    case LB_SETCURSEL:
      // An index out of range still clears the selection before LB_ERR is returned. Asking for -1
      // also answers LB_ERR, although clearing is then just what was wanted.
      if ((int)wParam != -1 && !Valid(wParam)) {
        Select(-1, false);
        return LB_ERR;
      }
      Select((int)wParam, false);
      return (int)wParam == -1 ? LB_ERR : (LRESULT)wParam;
    case LB_GETCURSEL:
      return current_;
    case LB_GETSEL:
      return Valid(wParam) ? ((int)wParam == current_ ? 1 : 0) : LB_ERR;
    case LB_GETTEXT: {
      if (!Valid(wParam) || !lParam) return LB_ERR;
      const std::u16string& t = items_[wParam].text;
      // The message carries no buffer size: the caller must have room for the text and its
      // terminator, one character more than LB_GETTEXTLEN reports.
      std::copy(t.begin(), t.end(), (char16_t*)lParam);
      ((char16_t*)lParam)[t.size()] = 0;
      return (LRESULT)t.size();
    }
    case LB_GETTEXTLEN:
      return Valid(wParam) ? (LRESULT)items_[wParam].text.size() : LB_ERR;
    case LB_GETCOUNT:
      return (LRESULT)items_.size();
    case LB_FINDSTRING:
      return Find((int)wParam, (const char16_t*)lParam, false);
    case LB_FINDSTRINGEXACT:
      return Find((int)wParam, (const char16_t*)lParam, true);
    case LB_SELECTSTRING: {
      const int found = Find((int)wParam, (const char16_t*)lParam, false);
      if (found != LB_ERR) Select(found, false);
      return found;
    }
    case LB_GETTOPINDEX:
      return core_.TopRow();
    case LB_SETTOPINDEX:
      if (!Valid(wParam)) return LB_ERR;
      core_.SetTopRow((int)wParam);
      return 0;
    case LB_GETITEMRECT:
      // Row 0 of an empty list is allowed, so a program can learn where the first row would lie.
      if (!lParam || (!Valid(wParam) && !(wParam == 0 && items_.empty()))) return LB_ERR;
      *(RECT*)lParam = core_.RowRect((int)wParam);
      return 0;
    case LB_GETITEMDATA:
      // Item data of -1 looks the same as LB_ERR to the caller.
      return Valid(wParam) ? items_[wParam].data : LB_ERR;
    case LB_SETITEMDATA:
      if (!Valid(wParam)) return LB_ERR;
      items_[wParam].data = lParam;
      return 0;
    case LB_GETITEMHEIGHT:
      return core_.RowHeight();
    case LB_SETITEMHEIGHT:
      if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255) return LB_ERR;
      customHeight_ = true;
      core_.SetRowHeight(LOWORD(lParam));
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

void ListboxControl::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  HGDIOBJ oldFont = SelectObject(dc, FontOrSystem(font_));
  const bool enabled = IsWindowEnabled(hwnd_) != FALSE;
  // A dropped list shows its selection in full colour even without the focus.
  const bool active = focused_ || dropped_;
  core_.Paint(dc, ps.rcPaint, [&](HDC d, int row, const RECT& r) {
    RowLook look;
    look.selected = row == current_;
    look.focused = row == current_ && focused_;
    look.enabled = enabled;
    look.active = active;
    PaintRowBackground(d, r, look);
    // Indexes items_ unchecked, which relies on the core's count matching items_.size().
    PaintRowText(d, r, items_[(size_t)row].text, look, DT_LEFT);
  });
  SelectObject(dc, oldFont);
  EndPaint(hwnd_, &ps);
}

// Inside a dialog, arrow keys and characters then come to the list instead of moving the focus or
// picking a mnemonic.
LRESULT ListboxControl::DialogCode() const { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

LRESULT ListboxControl::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= LB_ADDSTRING && msg <= LB_FINDSTRINGEXACT) return OnListMessage(msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE:
      OnCreate((const CREATESTRUCTW*)lParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      if (!IsWindowEnabled(hwnd_)) return 0;
      return OnStylus(msg, lParam);
    // When another window takes the capture no button-up may arrive here; without this, later
    // moves would go on selecting rows.
    case WM_CAPTURECHANGED:
      tracking_ = false;
      return 0;
    case kComboListTrack:
      // Only 2 starts tracking, letting moves select rows without a press on the list itself;
      // another non-zero value just takes the capture, and 0 ends both.
      tracking_ = wParam == 2;
      if (wParam) {
        SetCapture(hwnd_);
      } else if (GetCapture() == hwnd_) {
        ReleaseCapture();
      }
      return 0;
    case WM_KEYDOWN:
      return OnKey(wParam);
    case WM_CHAR: {
      if (wParam < 0x20) return 0;
      const char16_t typed[2] = {(char16_t)wParam, 0};
      // Starts after the current row, so repeating a letter walks through its matches: in Alpha,
      // Beta, Anna an "a" goes from row 0 to 2, the next one back to 0.
      const int found = Find(current_, typed, false);
      if (found != LB_ERR) Select(found, true);
      return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      core_.OnScroll(msg == WM_VSCROLL, wParam);
      return 0;
    case WM_SIZE:
      core_.SetCount((int)items_.size());
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      focused_ = msg == WM_SETFOCUS;
      InvalidateRect(hwnd_, nullptr, FALSE);
      Notify(focused_ ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

}  // namespace nvctl
