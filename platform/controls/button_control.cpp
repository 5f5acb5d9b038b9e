// Buttons behave as the handheld's do: a tap clicks only when the stylus goes down and comes up
// on the button (sliding off and back shows the pressed look again), space clicks on its release
// and return at once while the button has the focus; the automatic forms keep their own check.
#include "platform/controls/button_control.h"
#include "platform/controls/control_window.h"
#include "platform/controls/dialog_codes.h"

#include <memory>

#include "platform/controls/button_look.h"
#include "platform/controls/control_paint.h"

namespace nvctl {
namespace {

// Stylus coordinates are read as signed 16-bit values, because with the capture held they can lie
// left of or above the button: a low word of 0xFFFB is -5, not 65531. The right and bottom edges
// are outside, so in a button 80 wide x 79 hits and x 80 misses.
bool Inside(HWND hwnd, LPARAM lParam) {
  RECT client{};
  GetClientRect(hwnd, &client);
  const int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
  return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

// The class is checked before the type bits, since the low style bits of another class mean
// something else. The name is folded to ASCII capitals because window class names ignore case.
bool IsAutoRadio(HWND hwnd) {
  char16_t name[16] = {};
  if (GetClassNameW(hwnd, name, 16) <= 0) return false;
  std::u16string cls(name);
  for (char16_t& c : cls) c = (c >= u'a' && c <= u'z') ? (char16_t)(c - 32) : c;
  return cls == u"BUTTON" && (GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

}  // namespace

void ButtonControl::Register() {
  RegisterControlClass(kClassName, &ButtonControl::Proc, CS_GLOBALCLASS);
}

LRESULT ButtonControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlWindowProc<ButtonControl>(hwnd, msg, wParam, lParam);
}

// Read from the window style on each call rather than stored, so a kind changed through
// BM_SETSTYLE takes effect at once.
DWORD ButtonControl::Kind() const { return (DWORD)GetWindowLongW(hwnd_, GWL_STYLE) & BS_TYPEMASK; }

bool ButtonControl::Checkable() const {
  switch (Kind()) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return true;
    default:
      return false;
  }
}

LRESULT ButtonControl::DialogCode() const {
  switch (Kind()) {
    case BS_PUSHBUTTON:
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON:
      return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return DLGC_BUTTON | DLGC_RADIOBUTTON;
    default:
      return DLGC_BUTTON;
  }
}

void ButtonControl::SetPushed(bool pushed) {
  // Stylus moves and repeated key-downs call this again and again; only a real change asks for a
  // repaint.
  if (pushed_ == pushed) return;
  pushed_ = pushed;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void ButtonControl::SetCheck(UINT check) {
  if (!Checkable()) return;
  // Only the three-state kinds know the third state; the others take it as checked.
  const DWORD kind = Kind();
  if (check == BST_INDETERMINATE && kind != BS_3STATE && kind != BS_AUTO3STATE) check = BST_CHECKED;
  // The parameter is unsigned, so a program passing -1 also ends up here as checked.
  if (check > BST_INDETERMINATE) check = BST_CHECKED;
  if (check_ == check) return;
  check_ = check;
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// The automatic radio buttons of the group: from the nearest sibling with WS_GROUP before this
// one (or the first sibling) up to the next one with WS_GROUP.
void ButtonControl::UncheckGroupSiblings() {
  HWND start = hwnd_;
  // A button that has WS_GROUP itself is its own start. With A (WS_GROUP), B, C and D (WS_GROUP),
  // a click on C walks back to A.
  while (!(GetWindowLongW(start, GWL_STYLE) & WS_GROUP)) {
    HWND previous = GetWindow(start, GW_HWNDPREV);
    if (!previous) break;
    start = previous;
  }
  for (HWND w = start; w; w = GetWindow(w, GW_HWNDNEXT)) {
    // The start is exempt because it normally carries WS_GROUP itself; the next one that does
    // begins another group. In the example the loop visits A, B and C and stops at D.
    if (w != start && (GetWindowLongW(w, GWL_STYLE) & WS_GROUP)) break;
    // BM_SETCHECK goes to the sibling's SetCheck and not to its Click, so unchecking sends the
    // parent no BN_CLICKED.
    if (w != hwnd_ && IsAutoRadio(w)) SendMessageW(w, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

void ButtonControl::Click() {
  switch (Kind()) {
    case BS_AUTOCHECKBOX:
      SetCheck(check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      break;
    case BS_AUTO3STATE:
      // Steps unchecked (0), checked (1), indeterminate (2) and back to 0.
      SetCheck((check_ + 1) % 3);
      break;
    case BS_AUTORADIOBUTTON:
      SetCheck(BST_CHECKED);
      UncheckGroupSiblings();
      break;
    // The kinds that are not automatic keep their check here; it changes only when BM_SETCHECK is
    // sent.
    default:
      break;
  }
  // SendMessageW returns only after the parent has handled the click, and the handler may even
  // destroy this button. The callers here therefore touch no member after Click, which any new
  // code should keep to.
  HWND parent = GetParent(hwnd_);
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), BN_CLICKED), (LPARAM)hwnd_);
}

LRESULT ButtonControl::OnStylus(UINT msg, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    // The second tap of a quick pair arrives as a double click; treating it as a press keeps it
    // from being lost.
    case WM_LBUTTONDBLCLK:
      if (!IsWindowEnabled(hwnd_)) return 0;
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      tracking_ = true;
      // With the capture, moves and the release still arrive here when the stylus has slid off the
      // button.
      SetCapture(hwnd_);
      SetPushed(true);
      return 0;
    case WM_MOUSEMOVE:
      if (tracking_) SetPushed(Inside(hwnd_, lParam));
      return 0;
    default: {  // WM_LBUTTONUP
      if (!tracking_) return 0;
      // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise be handled as a
      // press that was taken away.
      tracking_ = false;
      const bool click = Inside(hwnd_, lParam);
      SetPushed(false);
      if (GetCapture() == hwnd_) ReleaseCapture();
      if (click) Click();
      return 0;
    }
  }
}

LRESULT ButtonControl::OnKey(UINT msg, WPARAM key) {
  if (msg == WM_KEYDOWN && key == VK_SPACE) {
    SetPushed(true);
  } else if (msg == WM_KEYUP && key == VK_SPACE && pushed_ && !tracking_) {
    // Reached only with pushed_ set, so a space released here but pressed while another window had
    // the focus does not click; a stylus press in progress is not ended by the key either.
    SetPushed(false);
    Click();
  } else if (msg == WM_KEYDOWN && key == VK_RETURN) {
    Click();
  } else {
    return DefWindowProcW(hwnd_, msg, key, 0);
  }
  return 0;
}

void ButtonControl::EnableChanged(bool enabled) {
  if (enabled) return;
  // As on release, tracking ends before the capture is given up, so that WM_CAPTURECHANGED finds
  // nothing to cancel.
  tracking_ = false;
  pushed_ = false;
  if (GetCapture() == hwnd_) ReleaseCapture();
}

LRESULT ButtonControl::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      return OnStylus(msg, lParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (wParam == VK_SPACE || wParam == VK_RETURN) return OnKey(msg, wParam);
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
    case WM_CAPTURECHANGED:
      // Another window has taken the capture, so the release will not come here: the press ends
      // without a click. A change naming this same window is no loss.
      if (tracking_ && (HWND)lParam != hwnd_) {
        tracking_ = false;
        SetPushed(false);
      }
      return 0;
    case WM_SETFOCUS:
      focused_ = true;
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      focused_ = false;
      // A space press is abandoned with the focus, since its key-up will go elsewhere; a stylus
      // press goes on, as it depends on the capture.
      if (!tracking_) SetPushed(false);
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case WM_SETTEXT: {
      LRESULT result = DefWindowProcW(hwnd_, msg, wParam, lParam);
      InvalidateRect(hwnd_, nullptr, FALSE);
      return result;
    }
    case BM_GETCHECK:
      return Checkable() ? check_ : BST_UNCHECKED;
    case BM_SETCHECK:
      SetCheck((UINT)wParam);
      return 0;
    case BM_GETSTATE:
      // The check takes the two low bits, so the parts do not overlap: checked, pushed and focused
      // give 1 | 4 | 8 = 13.
      return (Checkable() ? check_ : 0) | (pushed_ ? BST_PUSHED : 0) | (focused_ ? BST_FOCUS : 0);
    case BM_SETSTATE:
      SetPushed(wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      const LONG_PTR style = GetWindowLongW(hwnd_, GWL_STYLE);
      // Only the low 16 bits, the button's own styles, are replaced; WS_GROUP, WS_VISIBLE and the
      // other window styles above them stay.
      SetWindowLongW(hwnd_, GWL_STYLE, (style & ~(LONG_PTR)0xFFFF) | (LONG_PTR)(wParam & 0xFFFF));
      if (LOWORD(lParam)) InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    }
    case BM_CLICK:
      if (IsWindowEnabled(hwnd_)) Click();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      RECT client{};
      GetClientRect(hwnd_, &client);
      const DWORD style = (DWORD)GetWindowLongW(hwnd_, GWL_STYLE);
      ButtonLook look;
      look.kind = style & BS_TYPEMASK;
      look.leftText = (style & BS_LEFTTEXT) != 0;
      look.multiLine = (style & BS_MULTILINE) != 0;
      look.check = Checkable() ? check_ : 0;
      look.pushed = pushed_;
      look.focused = focused_;
      look.enabled = IsWindowEnabled(hwnd_) != FALSE;
      look.font = font_;
      // Only check boxes and radio buttons ask the parent for a brush, because a push button
      // paints its whole face itself.
      if (Checkable()) look.background = ParentBrush(hwnd_, dc, WM_CTLCOLORSTATIC);
      look.text = WindowText(hwnd_);
      PaintButton(dc, client, look);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

}  // namespace nvctl
