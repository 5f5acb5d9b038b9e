// Up-downs step by one per tap or key (holding the stylus does not repeat: a step is an event,
// never a clock), wrap with UDS_WRAP and otherwise stop at the ends. A list box buddy is stepped
// by its selection, and its parent hears LBN_SELCHANGE as after a tap on the list, so that code
// listening to the list sees the change.
#include "platform/controls/updown_control.h"
#include "platform/controls/control_window.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/controls/control_paint.h"
#include "platform/controls/controls.h"
#include "platform/controls/listbox.h"

namespace nvctl {
namespace {

// The window slot from which BuddyProc reads the control object's pointer.
constexpr int kSelfSlot = 0;

// Buddies whose arrow keys an up-down takes: the buddy, its up-down and its own procedure.
struct BuddyLink {
  HWND upDown;
  WNDPROC own;
};

// Guards Links(). Take it only for short lookups and changes, never around a call into a window's
// own procedure: that may come back to BuddyProc, and a std::mutex can't be locked twice by one
// thread.
std::mutex& LinkLock() {
  static std::mutex lock;
  return lock;
}

std::map<HWND, BuddyLink>& Links() {
  static std::map<HWND, BuddyLink> links;
  return links;
}

// Raises only a to z before comparing, so wanted must be given in capitals: "ListBox" matches
// u"LISTBOX".
bool ClassIs(HWND hwnd, const std::u16string& wanted) {
  char16_t name[64] = {};
  if (GetClassNameW(hwnd, name, 64) <= 0) return false;
  std::u16string cls(name);
  for (char16_t& c : cls) c = (c >= u'a' && c <= u'z') ? (char16_t)(c - 32) : c;
  return cls == wanted;
}

std::u16string Digits(int value, bool thousands) {
  std::u16string out;
  const bool negative = value < 0;
  // Widened before the sign is dropped, because the negative of the smallest int doesn't fit in an
  // int.
  long long v = negative ? -(long long)value : value;
  int count = 0;
  do {
    // Digits are put in front from the right, so a comma is due before the 4th, 7th and so on:
    // 1234567 becomes "1,234,567". The count test keeps one from trailing the number.
    if (thousands && count && count % 3 == 0) out.insert(out.begin(), u',');
    out.insert(out.begin(), (char16_t)(u'0' + v % 10));
    v /= 10;
    ++count;
  } while (v);
  if (negative) out.insert(out.begin(), u'-');
  return out;
}

// The number a buddy's text holds (thousands separators allowed); false when it holds none.
bool ParseNumber(const std::u16string& text, int* value) {
  long long v = 0;
  bool digits = false, negative = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'-' && i == 0)
      negative = true;
    else if (c == u',')
      continue;
    else if (c >= u'0' && c <= u'9') {
      v = v * 10 + (c - u'0');
      // Checked after each digit, so v can't overflow however long the text is. The limit holds
      // for negative numbers too.
      if (v > 0x7FFFFFFF) return false;
      digits = true;
    } else
      return false;
  }
  // Refuses an empty text, "-" and ","; "-1,234" gives -1234.
  if (!digits) return false;
  *value = (int)(negative ? -v : v);
  return true;
}

}  // namespace

void UpDownControl::Register() {
  RegisterControlClass(kClassName, &UpDownControl::Proc, CS_GLOBALCLASS);
}

LRESULT UpDownControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlWindowProc<UpDownControl>(hwnd, msg, wParam, lParam);
}

// Stands in for the procedure of a buddy whose arrow keys are taken. It copies the link under the
// lock and lets go before calling on, so the nested calls can take the lock themselves.
LRESULT UpDownControl::BuddyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  BuddyLink link{};
  {
    std::lock_guard<std::mutex> g(LinkLock());
    auto found = Links().find(hwnd);
    if (found == Links().end()) return DefWindowProcW(hwnd, msg, wParam, lParam);
    link = found->second;
    // The link goes with the window, so a later window that gets the same handle doesn't inherit
    // it. The copy still lets the buddy's own procedure see this message.
    if (msg == WM_NCDESTROY) Links().erase(found);
  }
  if (msg == WM_KEYDOWN) {
    auto* self = reinterpret_cast<UpDownControl*>(GetWindowLongW(link.upDown, kSelfSlot));
    // A key that OnArrowKey doesn't take goes on to the buddy, so the other keys still work there.
    if (self && self->OnArrowKey(wParam)) return 0;
  }
  return CallWindowProcW(link.own, hwnd, msg, wParam, lParam);
}

DWORD UpDownControl::Style() const { return (DWORD)GetWindowLongW(hwnd_, GWL_STYLE); }

bool UpDownControl::ListBuddy() const { return buddy_ && ClassIs(buddy_, u"LISTBOX"); }

// The user may have typed in the buddy or tapped the list, so that is read first. If the text is
// no number or nothing is selected, the last known position stands.
int UpDownControl::Position() {
  if (ListBuddy()) {
    const LRESULT selected = SendMessageW(buddy_, LB_GETCURSEL, 0, 0);
    if (selected >= 0) position_ = (int)selected;
  } else if (buddy_ && (Style() & UDS_SETBUDDYINT)) {
    int value = 0;
    if (ParseNumber(WindowText(buddy_), &value)) position_ = value;
  }
  return position_;
}

void UpDownControl::Show(int position) {
  position_ = position;
  if (!buddy_) return;
  if (ListBuddy()) {
    SendMessageW(buddy_, LB_SETCURSEL, (WPARAM)position, 0);
    // LB_SETCURSEL doesn't notify the list's parent, so the message is sent by hand. It goes to
    // the buddy's parent, which need not be this control's.
    if (HWND parent = GetParent(buddy_))
      SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(buddy_), LBN_SELCHANGE),
                   (LPARAM)buddy_);
  } else if (Style() & UDS_SETBUDDYINT) {
    SetWindowTextW(buddy_, Digits(position, !(Style() & UDS_NOTHOUSANDS)).c_str());
  }
}

void UpDownControl::Step(int delta) {
  if (!IsWindowEnabled(hwnd_)) return;
  // The range may have been given either way round, so the ends are sorted before the limits are
  // applied.
  int low = std::min(lower_, upper_), high = std::max(lower_, upper_);
  if (ListBuddy()) {
    low = 0;
    high = (int)SendMessageW(buddy_, LB_GETCOUNT, 0, 0) - 1;
    // An empty list has nothing to step to, so the parent isn't asked either.
    if (high < 0) return;
  } else if (lower_ > upper_) {
    // With the default range, lower 100 and upper 0, a step of +1 from 50 gives 49: up always
    // moves towards upper_.
    delta = -delta;  // a reversed range steps the other way
  }
  const int now = Position();
  NMUPDOWN note{{hwnd_, (UINT_PTR)GetDlgCtrlID(hwnd_), UDN_DELTAPOS}, now, delta};
  HWND parent = GetParent(hwnd_);
  // A nonzero answer cancels the step. The parent may also change iDelta, so the sum below uses
  // the value from note, not delta.
  if (parent && SendMessageW(parent, WM_NOTIFY, note.hdr.idFrom, (LPARAM)&note)) return;
  // Summed in long long so that a step near the ends of int can't overflow before it is limited.
  long long next = (long long)now + note.iDelta;
  // In a range of 0 to 10, a step up from 10 gives 11, which becomes 0 with UDS_WRAP and 10
  // without. In the second case nothing has changed and the parent hears no more.
  if (next > high) next = (Style() & UDS_WRAP) ? low : high;
  if (next < low) next = (Style() & UDS_WRAP) ? high : low;
  if ((int)next == now) return;
  Show((int)next);
  if (parent) {
    const UINT scroll = (Style() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    // Only the low 16 bits of the position fit here: 70000 arrives as 4464. Show has already run,
    // so the buddy is up to date when the parent gets this.
    SendMessageW(parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, (WORD)next), (LPARAM)hwnd_);
  }
}

bool UpDownControl::OnArrowKey(WPARAM key) {
  // Checked on each key, as both the buddy's keys and those sent to the control itself come
  // through here.
  if (!(Style() & UDS_ARROWKEYS)) return false;
  const bool horizontal = (Style() & UDS_HORZ) != 0;
  int delta = 0;
  if (horizontal && key == VK_LEFT) delta = -1;
  if (horizontal && key == VK_RIGHT) delta = 1;
  // Vertically the up arrow raises a number and goes back one item in a list.
  if (!horizontal && key == VK_UP) delta = ListBuddy() ? -1 : 1;
  if (!horizontal && key == VK_DOWN) delta = ListBuddy() ? 1 : -1;
  if (!delta) return false;
  Step(delta);
  return true;
}

// Lets the old buddy go before taking the new one. Null, or a handle that is no window, leaves the
// control without a buddy; the former one is returned.
HWND UpDownControl::SetBuddy(HWND buddy) {
  HWND previous = buddy_;
  if (previous) {
    std::lock_guard<std::mutex> g(LinkLock());
    auto found = Links().find(previous);
    if (found != Links().end() && found->second.upDown == hwnd_) {
      // The own procedure goes back only while BuddyProc is still the one installed; otherwise
      // this would cut out a procedure that someone put on top later.
      if (GetWindowLongW(previous, GWL_WNDPROC) ==
          reinterpret_cast<LONG_PTR>(&UpDownControl::BuddyProc))
        SetWindowLongW(previous, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(found->second.own));
      Links().erase(found);
    }
  }
  buddy_ = (buddy && IsWindow(buddy)) ? buddy : nullptr;
  if (buddy_ && (Style() & UDS_ARROWKEYS)) {
    std::lock_guard<std::mutex> g(LinkLock());
    // A buddy that already has a link keeps it. Linking it again would store BuddyProc as its own
    // procedure, and BuddyProc would then call itself without end.
    if (!Links().count(buddy_)) {
      auto own = reinterpret_cast<WNDPROC>(GetWindowLongW(buddy_, GWL_WNDPROC));
      Links()[buddy_] = BuddyLink{hwnd_, own};
      SetWindowLongW(buddy_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&UpDownControl::BuddyProc));
    }
  }
  if (buddy_) Align();
  return previous;
}

// UDS_ALIGNRIGHT and UDS_ALIGNLEFT: the up-down takes the buddy's height and the edge given,
// and the buddy gives up that width.
void UpDownControl::Align() {
  const DWORD style = Style();
  // Both windows are placed in one parent's coordinates below, so they must be siblings.
  if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || GetParent(buddy_) != GetParent(hwnd_)) return;
  RECT b{}, me{};
  GetWindowRect(buddy_, &b);
  GetWindowRect(hwnd_, &me);
  HWND parent = GetParent(hwnd_);
  MapWindowPoints(nullptr, parent, (POINT*)&b, 2);
  int width = me.right - me.left;
  if (width <= 0) {
    HDC dc = GetDC(hwnd_);
    width = Scaled(dc, (style & UDS_HORZ) ? 32 : 16);
    ReleaseDC(hwnd_, dc);
  }
  // Capped at the buddy's width, so the buddy can't be given a negative one. With UDS_ALIGNRIGHT,
  // a buddy at 10..110 and a width of 16 end up as 10..94 and 94..110.
  width = std::min<int>(width, b.right - b.left);
  const int height = b.bottom - b.top;
  if (style & UDS_ALIGNRIGHT) {
    MoveWindow(buddy_, b.left, b.top, b.right - b.left - width, height, TRUE);
    MoveWindow(hwnd_, b.right - width, b.top, width, height, TRUE);
  } else {
    MoveWindow(buddy_, b.left + width, b.top, b.right - b.left - width, height, TRUE);
    MoveWindow(hwnd_, b.left, b.top, width, height, TRUE);
  }
}

LRESULT UpDownControl::OnStylus(UINT msg, LPARAM lParam) {
  const POINT p{(short)LOWORD(lParam), (short)HIWORD(lParam)};
  RECT client{}, lower{}, upper{};
  GetClientRect(hwnd_, &client);
  UpDownHalves(client, (Style() & UDS_HORZ) != 0, &lower, &upper);
  auto inside = [&](const RECT& r) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
  };
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
    if (!IsWindowEnabled(hwnd_)) return 0;
    // The sign serves twice: it picks the button that is painted as pressed and gives the
    // direction of the step. 0 means neither button was hit.
    pressed_ = inside(upper) ? 1 : inside(lower) ? -1 : 0;
    if (!pressed_) return 0;
    SetCapture(hwnd_);
    InvalidateRect(hwnd_, nullptr, FALSE);
    // Vertically the upper button raises a number and goes back one item in a list.
    const bool backwards = ListBuddy() && !(Style() & UDS_HORZ);
    Step(backwards ? -pressed_ : pressed_);
    return 0;
  }
  if (msg == WM_LBUTTONUP && pressed_) {
    // Cleared before ReleaseCapture, so the WM_CAPTURECHANGED this causes finds no press left to
    // end.
    pressed_ = 0;
    if (GetCapture() == hwnd_) ReleaseCapture();
    InvalidateRect(hwnd_, nullptr, FALSE);
    if (HWND parent = GetParent(hwnd_)) {
      const UINT scroll = (Style() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
      SendMessageW(parent, scroll, MAKEWPARAM(SB_ENDSCROLL, (WORD)position_), (LPARAM)hwnd_);
    }
  }
  return 0;
}

LRESULT UpDownControl::OnClassMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (msg) {
    case UDM_SETRANGE:
      // The upper end is in the low word and the lower end in the high word. The casts to short
      // keep negative ends: 0xFFFB reads as -5.
      lower_ = (short)HIWORD(lParam);
      upper_ = (short)LOWORD(lParam);
      return 0;
    case UDM_GETRANGE:
      return MAKELONG((WORD)upper_, (WORD)lower_);
    case UDM_SETRANGE32:
      lower_ = (int)wParam;
      upper_ = (int)lParam;
      return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = lower_;
      if (lParam) *reinterpret_cast<int*>(lParam) = upper_;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int previous = Position();
      const int wanted = msg == UDM_SETPOS ? (short)LOWORD(lParam) : (int)lParam;
      int low = std::min(lower_, upper_), high = std::max(lower_, upper_);
      if (ListBuddy()) {
        low = 0;
        // std::clamp needs low <= high, so for an empty list the upper limit is held at 0 instead
        // of -1.
        high = std::max(0, (int)SendMessageW(buddy_, LB_GETCOUNT, 0, 0) - 1);
      }
      Show(std::clamp(wanted, low, high));
      return previous;
    }
    case UDM_GETPOS:
      return MAKELONG((WORD)Position(), 0);
    case UDM_GETPOS32:
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = FALSE;
      return Position();
    case UDM_SETBUDDY:
      return (LRESULT)SetBuddy((HWND)wParam);
    case UDM_GETBUDDY:
      return (LRESULT)buddy_;
    case UDM_SETBASE: {
      if (wParam != 10 && wParam != 16) return 0;
      const int previous = base_;
      base_ = (int)wParam;
      return previous;
    }
    case UDM_GETBASE:
      return base_;
    default:
      *handled = false;
      return 0;
  }
}

LRESULT UpDownControl::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      // The buddy is the sibling just before this one in the window order, so it must exist before
      // the up-down is created.
      if (Style() & UDS_AUTOBUDDY) SetBuddy(GetWindow(hwnd_, GW_HWNDPREV));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
      return OnStylus(msg, lParam);
    case WM_CAPTURECHANGED:
      // Losing the capture ends the press without SB_ENDSCROLL; only a release of the stylus sends
      // that.
      if ((HWND)lParam != hwnd_ && pressed_) {
        pressed_ = 0;
        InvalidateRect(hwnd_, nullptr, FALSE);
      }
      return 0;
    case WM_KEYDOWN:
      if (OnArrowKey(wParam)) return 0;
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      RECT client{};
      GetClientRect(hwnd_, &client);
      UpDownLook look;
      look.horizontal = (Style() & UDS_HORZ) != 0;
      look.enabled = IsWindowEnabled(hwnd_) != FALSE;
      look.pressed = pressed_;
      PaintUpDown(dc, client, look);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

}  // namespace nvctl
