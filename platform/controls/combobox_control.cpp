// The combo box leaves its items to its dropped list (one list box, so the list, its scrolling
// and its look are the list box's) and keeps only the face: the height asked for at creation
// becomes the dropped list's room, the window itself keeps the height of one row, as on the
// handheld. The program's own CB_SETCURSEL is never reported; the user's changes are.
#include "platform/controls/combobox_control.h"
#include "platform/controls/control_window.h"

#include <algorithm>
#include <memory>

#include "platform/controls/combo_protocol.h"
#include "platform/controls/control_paint.h"
#include "platform/controls/controls.h"
#include "platform/controls/listbox_control.h"
#include "platform/window/screen.h"

namespace nvctl {
namespace {

// The list box message that answers a combo box message, or 0.
UINT ListMessageFor(UINT msg) {
  // The relay can pass wParam, lParam and the result through unchanged, because these messages
  // take the same arguments in both classes and CB_ERR equals LB_ERR. CB_GETITEMHEIGHT and
  // CB_SETITEMHEIGHT are left out, since a wParam of -1 there means the face and not a row.
  switch (msg) {
    case CB_ADDSTRING:
      return LB_ADDSTRING;
    case CB_DELETESTRING:
      return LB_DELETESTRING;
    case CB_GETCOUNT:
      return LB_GETCOUNT;
    case CB_GETCURSEL:
      return LB_GETCURSEL;
    case CB_GETLBTEXT:
      return LB_GETTEXT;
    case CB_GETLBTEXTLEN:
      return LB_GETTEXTLEN;
    case CB_INSERTSTRING:
      return LB_INSERTSTRING;
    case CB_RESETCONTENT:
      return LB_RESETCONTENT;
    case CB_FINDSTRING:
      return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT:
      return LB_FINDSTRINGEXACT;
    case CB_SELECTSTRING:
      return LB_SELECTSTRING;
    case CB_SETCURSEL:
      return LB_SETCURSEL;
    case CB_GETITEMDATA:
      return LB_GETITEMDATA;
    case CB_SETITEMDATA:
      return LB_SETITEMDATA;
    case CB_GETTOPINDEX:
      return LB_GETTOPINDEX;
    case CB_SETTOPINDEX:
      return LB_SETTOPINDEX;
    default:
      return 0;
  }
}

void Triangle(HDC dc, const RECT& box, COLORREF ink) {
  const int w = box.right - box.left, h = box.bottom - box.top;
  // The size follows the smaller side but is at least 2. In a box 17 by 16 it is 4, so the points
  // are 4 to each side of the centre, 2 above it and 3 below.
  const int size = std::max(2, std::min(w, h) / 4);
  const int cx = box.left + w / 2, cy = box.top + h / 2;
  POINT p[3] = {{cx - size, cy - size / 2}, {cx + size, cy - size / 2}, {cx, cy + size / 2 + 1}};
  HBRUSH brush = CreateSolidBrush(ink);
  HPEN pen = CreatePen(PS_SOLID, 1, ink);
  HGDIOBJ ob = SelectObject(dc, brush);
  HGDIOBJ op = SelectObject(dc, pen);
  Polygon(dc, p, 3);
  // The old pen and brush go back into the DC first, as selected objects must not be deleted.
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(pen);
  DeleteObject(brush);
}

}  // namespace

void ComboboxControl::Register() {
  RegisterControlClass(kClassName, &ComboboxControl::Proc, CS_GLOBALCLASS);
}

LRESULT ComboboxControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlWindowProc<ComboboxControl>(hwnd, msg, wParam, lParam);
}

bool ComboboxControl::OnCreate(const CREATESTRUCTW* cs) {
  // Taken before KeepFaceHeight shrinks the window, after which the height asked for can no longer
  // be read from it.
  dropHeight_ = cs ? cs->cy : 0;
  const DWORD style = (DWORD)GetWindowLongW(hwnd_, GWL_STYLE);
  DWORD listStyle = WS_POPUP | WS_BORDER;
  if (style & WS_VSCROLL) listStyle |= WS_VSCROLL;
  if (style & CBS_SORT) listStyle |= LBS_SORT;
  // The list starts one pixel high and hidden; Drop gives it its real place and size each time.
  // This window is passed both as the parent and as the creation parameter.
  list_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, ListboxControl::kDroppedClassName,
                          nullptr, listStyle, 0, 0, cs ? std::max(1, cs->cx) : 1, 1, hwnd_, nullptr,
                          nullptr, (LPVOID)hwnd_);
  // The failure becomes -1 for WM_CREATE, which makes the creation of the combo box fail too.
  if (!list_) return false;
  // The scroll bar styles are the dropped list's; the face never shows a bar.
  if (style & (WS_VSCROLL | WS_HSCROLL)) {
    SetWindowLongW(hwnd_, GWL_STYLE, (LONG_PTR)(style & ~(DWORD)(WS_VSCROLL | WS_HSCROLL)));
  }
  // Comes after the list is made, because KeepFaceHeight asks the list for its row height.
  KeepFaceHeight();
  return true;
}

int ComboboxControl::FaceHeight() const {
  // Zero or less means that no height was set, and the font decides.
  int item = faceItemHeight_;
  HDC dc = GetDC(hwnd_);
  if (item <= 0) {
    HGDIOBJ old = SelectObject(dc, FontOrSystem(font_));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    item = tm.tmHeight + Scaled(dc, 4);
  }
  // The 2 is the one-pixel border above and below. With Scaled returning its numbers unchanged, a
  // font 16 high gives 16 + 4 + 2 = 22, while a very small font still gets 18.
  const int height = std::max(item + 2, Scaled(dc, 18));
  ReleaseDC(hwnd_, dc);
  return height;
}

// The window keeps the face's height. The room of the dropped list is the height it was made
// with, whatever font or item height the face gets later (a face that shrinks must not hand its
// old height to the list); only the program sizing the window taller than a face and a row
// gives it new room.
void ComboboxControl::KeepFaceHeight(bool sizedByProgram) {
  // The SetWindowPos below sends WM_SIZE, which leads back here; the flag stops that inner call
  // from taking the change for one made by the program.
  if (sizing_) return;
  RECT r{};
  GetWindowRect(hwnd_, &r);
  const int face = FaceHeight();
  const int asked = r.bottom - r.top;
  if (asked == face) return;
  const int row = std::max(1, (int)ToList(LB_GETITEMHEIGHT, 0, 0));
  // With a face of 22 and rows of 16 the limit is 22 + 16 + 2 = 40: a window sized to 41 gives the
  // list new room, one sized to 40 only snaps back to the face.
  if (sizedByProgram && asked > face + row + 2) dropHeight_ = asked;
  sizing_ = true;
  SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, face,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  sizing_ = false;
}

int ComboboxControl::Current() const { return (int)ToList(LB_GETCURSEL, 0, 0); }

LRESULT ComboboxControl::ToList(UINT msg, WPARAM wParam, LPARAM lParam) const {
  // Without a list the answer is CB_ERR, which is -1, so callers that use the result as a count or
  // height clamp it first.
  return list_ ? SendMessageW(list_, msg, wParam, lParam) : CB_ERR;
}

void ComboboxControl::Notify(int code) {
  HWND parent = GetParent(hwnd_);
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), code), (LPARAM)hwnd_);
}

void ComboboxControl::ChooseByUser(int row) {
  const int count = (int)ToList(LB_GETCOUNT, 0, 0);
  if (count <= 0) return;
  // Callers may step past either end. With three rows and the last one chosen, a step down asks
  // for row 3, gets 2 and ends at the next test without a notification.
  row = std::clamp(row, 0, count - 1);
  if (row == Current()) return;
  ToList(LB_SETCURSEL, (WPARAM)row, 0);
  InvalidateRect(hwnd_, nullptr, FALSE);
  Notify(CBN_SELCHANGE);
}

void ComboboxControl::Drop(bool byStylus) {
  if (dropped_ || !list_) return;
  // Sent before the rows are counted, so a parent that fills the list in its handler gets a list
  // sized for the new items.
  Notify(CBN_DROPDOWN);
  RECT face{};
  GetWindowRect(hwnd_, &face);
  const int faceHeight = face.bottom - face.top;
  const int rowHeight = std::max(1, (int)ToList(LB_GETITEMHEIGHT, 0, 0));
  const int count = std::max(1, (int)ToList(LB_GETCOUNT, 0, 0));
  // The room excludes the face but always holds one row. With dropHeight_ 120, a face of 22 and
  // rows of 16 it is 98: three items take 3 * 16 + 2 = 50, ten would need 162 and are held to 98.
  const int room = std::max(rowHeight + 2, dropHeight_ - faceHeight);
  const int height = std::min(room, count * rowHeight + 2);
  const int width = std::max((int)(face.right - face.left), droppedWidth_);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  int top = face.bottom;
  // The list goes above the face only if it would pass the bottom of the screen and fits whole
  // above. On a screen 192 high, a face from 150 to 172 with a list of 50 puts the top at 100; if
  // neither side fits, it stays below.
  if (top + height > screenHeight && face.top - height >= 0) top = face.top - height;
  // Remembered so that CloseUp can restore this row on a cancel and tell on a choice whether
  // anything changed.
  rowAtDrop_ = Current();
  dropped_ = true;
  SetWindowPos(list_, HWND_TOPMOST, face.left, top, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  if (rowAtDrop_ >= 0) {
    const int rows = std::max(1, (height - 2) / rowHeight);
    // Scrolls so that the chosen row is the last one visible: a list 98 high shows 6 rows of 16,
    // so for row 8 the top becomes 8 - 6 + 1 = 3.
    if (rowAtDrop_ >= rows) ToList(LB_SETTOPINDEX, (WPARAM)(rowAtDrop_ - rows + 1), 0);
  }
  SendMessageW(list_, kComboListTrack, byStylus ? 2 : 1, 0);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void ComboboxControl::CloseUp(bool chosen) {
  if (!dropped_) return;
  // Cleared before any message is sent, so that a call coming back in from the list or the parent
  // returns at once and nothing is reported twice.
  dropped_ = false;
  SendMessageW(list_, kComboListTrack, 0, 0);
  ShowWindow(list_, SW_HIDE);
  InvalidateRect(hwnd_, nullptr, FALSE);
  // Moving through the open list changes its selection directly, so a cancel has to put the old
  // row back. If no row was chosen at the drop, this passes -1, which clears the selection.
  if (!chosen) ToList(LB_SETCURSEL, (WPARAM)rowAtDrop_, 0);
  Notify(chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
  Notify(CBN_CLOSEUP);
  // The row is compared with the one at the drop, so choosing the same row again ends the list
  // without a CBN_SELCHANGE.
  if (chosen && Current() != rowAtDrop_) Notify(CBN_SELCHANGE);
}

LRESULT ComboboxControl::OnKey(WPARAM key) {
  if (dropped_) {
    switch (key) {
      case VK_RETURN:
        CloseUp(true);
        return 0;
      case VK_ESCAPE:
        CloseUp(false);
        return 0;
      case VK_UP:
      case VK_DOWN:
      case VK_PRIOR:
      case VK_NEXT:
      case VK_HOME:
      case VK_END:
        // The list moves its own selection; the parent hears of a change only when the list closes
        // with a choice.
        return SendMessageW(list_, WM_KEYDOWN, key, 0);
      default:
        // Other keys are swallowed while the list is open.
        return 0;
    }
  }
  const int count = (int)ToList(LB_GETCOUNT, 0, 0);
  const int row = Current();
  switch (key) {
    case VK_UP:
      // With nothing chosen, up starts at the first row; from row 0 it asks for -1, which
      // ChooseByUser clamps back to 0 and does not report.
      ChooseByUser(row < 0 ? 0 : row - 1);
      return 0;
    case VK_DOWN:
      ChooseByUser(row + 1);
      return 0;
    case VK_HOME:
      ChooseByUser(0);
      return 0;
    case VK_END:
      // For an empty list this asks for row -1, but ChooseByUser returns before clamping when
      // there are no rows.
      ChooseByUser(count - 1);
      return 0;
    default:
      return DefWindowProcW(hwnd_, WM_KEYDOWN, key, 0);
  }
}

LRESULT ComboboxControl::OnComboMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (UINT lb = ListMessageFor(msg)) {
    LRESULT r = ToList(lb, wParam, lParam);
    // These messages can change which row is chosen, and the face shows that row, so it must be
    // repainted.
    if (msg == CB_SETCURSEL || msg == CB_SELECTSTRING || msg == CB_RESETCONTENT ||
        msg == CB_DELETESTRING) {
      InvalidateRect(hwnd_, nullptr, FALSE);
    }
    return r;
  }
  switch (msg) {
    case CB_SHOWDROPDOWN:
      if (wParam) {
        Drop();
      } else {
        // Closing by the program counts as a cancel: the row from before the drop comes back.
        CloseUp(false);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return dropped_ ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lParam) return CB_ERR;
      RECT face{};
      GetWindowRect(hwnd_, &face);
      *(RECT*)lParam = RECT{face.left, face.top, std::max(face.right, face.left + droppedWidth_),
                            face.top + std::max(dropHeight_, (int)(face.bottom - face.top))};
      return CB_OKAY;
    }
    case CB_GETITEMHEIGHT:
      // For the face the answer leaves out the two border pixels that FaceHeight adds.
      return (int)wParam == -1 ? FaceHeight() - 2 : ToList(LB_GETITEMHEIGHT, 0, 0);
    case CB_SETITEMHEIGHT:
      if ((int)wParam == -1) {
        // A zero is refused because faceItemHeight_ uses it for a height that was not set.
        if (LOWORD(lParam) == 0) return CB_ERR;
        faceItemHeight_ = LOWORD(lParam);
        KeepFaceHeight();
        return CB_OKAY;
      }
      // The row number is replaced by 0, so the height is set without regard to the row named in
      // wParam.
      return ToList(LB_SETITEMHEIGHT, 0, lParam);
    case CB_GETDROPPEDWIDTH: {
      RECT face{};
      GetWindowRect(hwnd_, &face);
      return std::max((int)(face.right - face.left), droppedWidth_);
    }
    case CB_SETDROPPEDWIDTH:
      // Zero or a negative number leaves the width to the face.
      droppedWidth_ = std::max(0, (int)wParam);
      // Answers with the width that applies, not the one asked for: for a face 100 wide, a request
      // for 60 returns 100.
      return OnComboMessage(CB_GETDROPPEDWIDTH, 0, 0);
    default:
      return CB_ERR;
  }
}

void ComboboxControl::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT client{};
  GetClientRect(hwnd_, &client);
  const bool enabled = IsWindowEnabled(hwnd_) != FALSE;
  // The border is what remains of this fill after the inner part is painted over it.
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
  RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  FillRect(dc, &inner, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  const int arrowWidth = GetSystemMetrics(SM_CXVSCROLL);
  // In a very narrow combo box the arrow takes the whole inside and the text area becomes empty,
  // instead of the arrow starting left of the border.
  RECT arrow{std::max(inner.left, inner.right - arrowWidth), inner.top, inner.right, inner.bottom};
  FillRect(dc, &arrow, GetSysColorBrush(dropped_ ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
  Triangle(dc, arrow,
           GetSysColor(!enabled   ? COLOR_GRAYTEXT
                       : dropped_ ? COLOR_HIGHLIGHTTEXT
                                  : COLOR_BTNTEXT));
  RECT text{inner.left, inner.top, arrow.left, inner.bottom};
  RowLook look;
  // The face is highlighted only while closed; once dropped, the list shows the selection.
  look.selected = focused_ && !dropped_;
  look.focused = false;
  look.enabled = enabled;
  look.active = focused_;
  const int inset = Scaled(dc, 1);
  RECT mark{text.left + inset, text.top + inset, text.right - inset, text.bottom - inset};
  PaintRowBackground(dc, mark, look);
  const int row = Current();
  if (row >= 0) {
    const int length = (int)ToList(LB_GETTEXTLEN, (WPARAM)row, 0);
    // One more character than the length, because LB_GETTEXT writes a terminator; the resize
    // afterwards cuts it off. Negative error results count as an empty text.
    std::u16string chosen((size_t)std::max(0, length) + 1, u'\0');
    const int got = (int)ToList(LB_GETTEXT, (WPARAM)row, (LPARAM)chosen.data());
    chosen.resize((size_t)std::max(0, got));
    HGDIOBJ old = SelectObject(dc, FontOrSystem(font_));
    PaintRowText(dc, mark, chosen, look, DT_LEFT);
    SelectObject(dc, old);
  }
  EndPaint(hwnd_, &ps);
}

// Asks the dialog to pass arrow keys and characters on, since it would otherwise use them to move
// between controls and as mnemonics.
LRESULT ComboboxControl::DialogCode() const { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

void ComboboxControl::FontChanged() {
  // The list gets the font first, so that KeepFaceHeight reads a row height that belongs to it.
  if (list_) SendMessageW(list_, WM_SETFONT, (WPARAM)font_, FALSE);
  KeepFaceHeight();
}

void ComboboxControl::EnableChanged(bool enabled) {
  if (!enabled) CloseUp(false);
}

LRESULT ComboboxControl::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Takes the whole range of combo box messages, so one in it that is not handled answers CB_ERR
  // and does not reach DefWindowProcW.
  if (msg >= CB_ADDSTRING && msg <= CB_SETDROPPEDWIDTH) return OnComboMessage(msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE:
      return OnCreate((const CREATESTRUCTW*)lParam) ? 0 : -1;
    case WM_DESTROY:
      if (list_) DestroyWindow(list_);
      // From here on ToList answers CB_ERR and Drop does nothing, so late messages do not reach
      // the destroyed list.
      list_ = nullptr;
      return 0;
    case WM_SIZE:
      // A size change that KeepFaceHeight did not make itself counts as the program's and may give
      // the list new room.
      KeepFaceHeight(true);
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!IsWindowEnabled(hwnd_)) return 0;
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      if (dropped_) {
        // A tap on the face of an open combo box closes it as a cancel.
        CloseUp(false);
      } else {
        Drop(true);
      }
      return 0;
    case kComboListChosen:
      // The message's row and flag are not read: the list already holds the chosen row, and
      // CloseUp compares it with rowAtDrop_.
      CloseUp(true);
      return 0;
    case kComboListCancelled:
      CloseUp(false);
      return 0;
    case WM_KEYDOWN:
      return OnKey(wParam);
    case WM_CHAR: {
      // Control characters such as return and escape have already been handled as key-downs.
      if (wParam < 0x20) return 0;
      const char16_t typed[2] = {(char16_t)wParam, 0};
      // LB_FINDSTRING by its standard meaning starts after the given row and wraps round, so
      // typing the same letter again steps through the rows that begin with it.
      const int found = (int)ToList(LB_FINDSTRING, (WPARAM)Current(), (LPARAM)typed);
      if (found == CB_ERR) return 0;
      if (dropped_) {
        // In an open list typing only moves the selection, which escape can still undo; on a
        // closed one ChooseByUser changes the row and reports it.
        ToList(LB_SETCURSEL, (WPARAM)found, 0);
      } else {
        ChooseByUser(found);
      }
      return 0;
    }
    case WM_SETFOCUS:
      focused_ = true;
      InvalidateRect(hwnd_, nullptr, FALSE);
      Notify(CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      focused_ = false;
      // An open list closes as a cancel before the parent hears that the focus has gone.
      CloseUp(false);
      InvalidateRect(hwnd_, nullptr, FALSE);
      Notify(CBN_KILLFOCUS);
      return 0;
    case WM_GETTEXTLENGTH: {
      const int row = Current();
      return row >= 0 ? ToList(LB_GETTEXTLEN, (WPARAM)row, 0) : 0;
    }
    case WM_GETTEXT: {
      const int row = Current();
      if (!lParam || wParam == 0) return 0;
      auto* out = (char16_t*)lParam;
      // Terminated first, so the caller gets an empty string when no row is chosen.
      out[0] = 0;
      if (row < 0) return 0;
      const int length = (int)ToList(LB_GETTEXTLEN, (WPARAM)row, 0);
      // LB_GETTEXT is not told how large its buffer is, so the whole text goes into a local one
      // and only what fits is copied out.
      std::u16string text((size_t)std::max(0, length) + 1, u'\0');
      ToList(LB_GETTEXT, (WPARAM)row, (LPARAM)text.data());
      // One place is kept for the terminator: a text of 6 characters with wParam 4 copies 3 and
      // returns 3.
      const size_t n = std::min((size_t)std::max(0, length), (size_t)wParam - 1);
      std::copy(text.begin(), text.begin() + (ptrdiff_t)n, out);
      out[n] = 0;
      return (LRESULT)n;
    }
    case WM_PAINT:
      Paint();
      return 0;
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

}  // namespace nvctl
