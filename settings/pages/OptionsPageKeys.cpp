// What a page gives a device used with the keys beyond moving the focus: the keyboard pointer of
// the map pages, type-ahead in drop-down lists and the focus marks.
#include <algorithm>

#include "core/drawing/ScreenDpi.h"
#include "core/text/TextBasics.h"
#include "platform/controls/combobox.h"
#include "platform/controls/common_controls.h"
#include "platform/controls/controls.h"
#include "platform/draw/gdi.h"
#include "platform/draw/screen.h"
#include "settings/pages/OptionsPage.h"

namespace {

constexpr size_t kPrefixMax = 1023;
constexpr int kItemTextMax = 1024;
constexpr int kMarkerArm = 10;

// Letters, digits, blanks and punctuation of the basic planes; the list's own keys (Escape,
// arrows reach the control as keys, not characters) are left to it.
bool IsTypeAheadCharacter(WCHAR c) {
  if (c == u' ' || c == u'\t') return true;
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return true;
}

void Inset(RECT& r, int by) {
  r.left += by;
  r.top += by;
  r.right -= by;
  r.bottom -= by;
}

}  // namespace

// ---- Keyboard pointer ---------------------------------------------------------------------------

void COptionsPage::SetPointerBounds(int x, int y, int width, int height) {
  RECT client{};
  if (m_Window) GetClientRect(m_Window, &client);
  RECT& b = m_Pointer.bounds;
  b.left = std::max(x, (int)client.left);
  b.top = std::max(y, (int)client.top);
  b.right = std::min(b.left + width, (int)client.right);
  b.bottom = std::min(b.top + height, (int)client.bottom);
}

void COptionsPage::EnterPointerMode(int x, int y) {
  m_Pointer.on = true;
  m_Pointer.placed = false;
  const RECT& b = m_Pointer.bounds;
  m_Pointer.x = x < 0 ? (b.left + b.right) / 2 : x;
  m_Pointer.y = y < 0 ? (b.top + b.bottom) / 2 : y;
  MoveCursorToPointer();
}

void COptionsPage::SetPointerPosition(int x, int y) {
  if (m_Pointer.placed) return;
  m_Pointer.x = x;
  m_Pointer.y = y;
  MoveCursorToPointer();
  m_Pointer.placed = true;
}

void COptionsPage::LeavePointerMode() {
  m_Pointer.on = false;
  m_Pointer.placed = false;
}

bool COptionsPage::EndPointerMode() {
  if (!m_Pointer.on) return false;
  LeavePointerMode();
  return true;
}

void COptionsPage::MoveCursorToPointer() {
  POINT origin{0, 0};
  if (m_Window) ClientToScreen(m_Window, &origin);
  SetCursorPos(origin.x + m_Pointer.x, origin.y + m_Pointer.y);
}

// One pixel a key press, never past the bounds.
void COptionsPage::MovePointer(int dx, int dy) {
  const RECT& b = m_Pointer.bounds;
  if (dx < 0 && m_Pointer.x > b.left) --m_Pointer.x;
  if (dx > 0 && m_Pointer.x < b.right) ++m_Pointer.x;
  if (dy < 0 && m_Pointer.y > b.top) --m_Pointer.y;
  if (dy > 0 && m_Pointer.y < b.bottom) ++m_Pointer.y;
  MoveCursorToPointer();
  if (m_Host) InvalidateRect(m_Host, nullptr, FALSE);
}

// Black lines on either side of white ones, so that the marker shows on any picture.
void COptionsPage::DrawPointerMarker(int x, int y, int left, int top, int right, int bottom) {
  if (!m_Pointer.on || !m_Host) return;
  HDC dc = GetDC(m_Host);
  if (!dc) return;
  // The surface is the page's own for this drawing only: its clip goes with it.
  IntersectClipRect(dc, left, top, right, bottom);
  const int width = ScaleX(1);
  auto lines = [&](COLORREF colour, std::initializer_list<int> offsets) {
    HPEN pen = CreatePen(PS_SOLID, width, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    for (int d : offsets) {
      MoveToEx(dc, x - kMarkerArm, y + d, nullptr);
      LineTo(dc, x + kMarkerArm + 1, y + d);
      MoveToEx(dc, x + d, y - kMarkerArm, nullptr);
      LineTo(dc, x + d, y + kMarkerArm + 1);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
  };
  lines(RGB(0, 0, 0), {-1, 1});
  lines(RGB(255, 255, 255), {0});
  ReleaseDC(m_Host, dc);
}

// ---- Type-ahead ---------------------------------------------------------------------------------

bool COptionsPage::TypeAhead(HWND control, WCHAR character) {
  if (!control || control != m_TypeAhead.list) return false;
  std::u16string& prefix = m_TypeAhead.prefix;
  if (character == VK_BACK) {
    if (!prefix.empty()) prefix.pop_back();
  } else if (IsTypeAheadCharacter(character)) {
    if (prefix.size() < kPrefixMax) prefix.push_back(character);
  } else {
    return false;
  }
  const std::u16string wanted = UpperCase(prefix);
  const int count = (int)SendMessageW(control, CB_GETCOUNT, 0, 0);
  for (int item = 0; item < count; ++item) {
    const LRESULT length = SendMessageW(control, CB_GETLBTEXTLEN, (WPARAM)item, 0);
    if (length < 0 || length >= kItemTextMax) continue;
    std::u16string text((size_t)length + 1, u'\0');
    SendMessageW(control, CB_GETLBTEXT, (WPARAM)item, (LPARAM)text.data());
    text.resize((size_t)length);
    if (!StartsWith(UpperCase(text), wanted)) continue;
    if (SendMessageW(control, CB_GETCURSEL, 0, 0) != item) {
      SendMessageW(control, CB_SETCURSEL, (WPARAM)item, 0);
      m_TypeAhead.changed = true;
    }
    return true;
  }
  return false;
}

// ---- Focus marks --------------------------------------------------------------------------------

// The mark is an inverting rectangle drawn over the control's own painting. Inverting it a
// second time when the focus leaves would bring it back wherever the control had painted itself
// anew in between (a check box ticked, a tab switched), leaving two marks on the page; so the
// control that loses the focus is painted again instead, and the one that has it draws its mark
// after every painting.
void COptionsPage::OnFocusChanged(HWND control) {
  if (control == m_MarkedControl) {
    m_MarkedControl = nullptr;
    InvalidateRect(control, nullptr, TRUE);
    return;
  }
  if (m_MarkedControl) InvalidateRect(m_MarkedControl, nullptr, TRUE);
  m_MarkedControl = control;
  // What the control still has to paint comes first, so the mark is not painted over.
  UpdateWindow(control);
  DrawFocusMark(control);
}

LRESULT COptionsPage::PaintMarkedControl(HWND control, WNDPROC own, WPARAM wParam, LPARAM lParam) {
  RECT painted{};
  const bool dirty = GetUpdateRect(control, &painted, FALSE) != FALSE;
  const LRESULT result = CallWindowProcW(own, control, WM_PAINT, wParam, lParam);
  // Only the painted part lost its mark; elsewhere it is still there.
  if (dirty && control == m_MarkedControl) DrawFocusMark(control, &painted);
  return result;
}

void COptionsPage::DrawFocusMark(HWND control, const RECT* within) {
  RECT r{};
  switch (GetControlKind(control)) {
    case CONTROL_KIND_CHECK_BOX:
      GetClientRect(control, &r);
      Inset(r, 1);
      r.right -= ScaleX(16);
      break;
    case CONTROL_KIND_PUSH_BUTTON:
      GetClientRect(control, &r);
      Inset(r, 2);
      break;
    case CONTROL_KIND_TAB_STRIP: {
      const int tab = (int)SendMessageW(control, TCM_GETCURSEL, 0, 0);
      if (tab < 0 || !SendMessageW(control, TCM_GETITEMRECT, (WPARAM)tab, (LPARAM)&r)) return;
      Inset(r, 1);
      break;
    }
    default:
      return;
  }
  if (r.right <= r.left || r.bottom <= r.top) return;
  HDC dc = GetDC(control);
  if (!dc) return;
  if (within) IntersectClipRect(dc, within->left, within->top, within->right, within->bottom);
  DrawFocusRect(dc, &r);
  ReleaseDC(control, dc);
}
