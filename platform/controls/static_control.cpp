// Static text: the labels of the suite's dialogs and settings pages. It keeps no text of its
// own (the window's text is the label) and repaints whenever the text or the font changes.
#include "platform/controls/static_control.h"
#include "platform/controls/control_window.h"

#include <memory>

#include "platform/controls/control_paint.h"
#include "platform/controls/controls.h"

namespace nvctl {
namespace {

// Runs a text label as a window class. Register ties the class name to Proc, which passes messages
// on to ControlWindowProc, a friend so that it can reach the private constructor and OnMessage.
// Paint reads text, style and enabled state afresh each time, so only the font is kept here.
UINT AlignmentFormat(DWORD style) {
  switch (style & SS_TYPEMASK) {
    case SS_CENTER:
      return DT_CENTER;
    case SS_RIGHT:
      return DT_RIGHT;
    default:
      return DT_LEFT;
  }
}

}  // namespace

void StaticControl::Register() {
  RegisterControlClass(kClassName, &StaticControl::Proc, CS_GLOBALCLASS);
}

LRESULT StaticControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlWindowProc<StaticControl>(hwnd, msg, wParam, lParam);
}

LRESULT StaticControl::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // DefWindowProcW stores the text that Paint later reads. The whole window is invalidated
    // because the old text may cover more than the new.
    case WM_SETTEXT: {
      LRESULT result = DefWindowProcW(hwnd_, msg, wParam, lParam);
      InvalidateRect(hwnd_, nullptr, TRUE);
      return result;
    }
    case WM_PAINT:
      Paint();
      return 0;
    // The parent gets the control's id and STN_CLICKED in wParam and the window in lParam. Without
    // SS_NOTIFY the tap is still consumed.
    case WM_LBUTTONDOWN:
      if (GetWindowLongW(hwnd_, GWL_STYLE) & SS_NOTIFY) {
        HWND parent = GetParent(hwnd_);
        if (parent) {
          SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), STN_CLICKED),
                       (LPARAM)hwnd_);
        }
      }
      return 0;
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

void StaticControl::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  RECT client{};
  GetClientRect(hwnd_, &client);
  // Colour and background mode are set before ParentBrush, so a parent answering WM_CTLCOLORSTATIC
  // can still change them on this device context.
  SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd_) ? COLOR_STATICTEXT : COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, FontOrSystem(font_));
  HBRUSH brush = ParentBrush(hwnd_, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_STATIC));
  const DWORD style = (DWORD)GetWindowLongW(hwnd_, GWL_STYLE);
  std::u16string text = WindowText(hwnd_);
  // DT_VCENTER works only with DT_SINGLELINE, so a vertically centred label does not wrap.
  UINT format = AlignmentFormat(style) |
                ((style & SS_CENTERIMAGE) ? DT_SINGLELINE | DT_VCENTER : DT_WORDBREAK);
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  if (!text.empty()) DrawTextW(dc, text.c_str(), (int)text.size(), &client, format);
  SelectObject(dc, oldFont);
  EndPaint(hwnd_, &ps);
}

}  // namespace nvctl
