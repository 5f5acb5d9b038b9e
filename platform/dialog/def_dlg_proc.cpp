// The default behaviour of a dialog's window: the dialog procedure first, and what a dialog does
// by itself with what its procedure leaves: closing as Cancel, keeping the focus on a control
// across activation, the default button, the dialog font, its background.
#include <algorithm>

#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_state.h"

namespace nvdlg {
namespace {

// Messages whose dialog procedure result is the message's result itself, not DWL_MSGRESULT.
bool ResultIsDirect(UINT msg) {
  switch (msg) {
    case WM_INITDIALOG:
    case 0x002E:  // WM_VKEYTOITEM
    case 0x002F:  // WM_CHARTOITEM
    case 0x0037:  // WM_QUERYDRAGICON
    case 0x0039:  // WM_COMPAREITEM
      return true;
    default:
      return msg >= 0x0132 && msg <= 0x0138;  // WM_CTLCOLOR...
  }
}

bool IsControlOf(HWND dialog, HWND control) { return control && control != dialog && IsChild(dialog, control); }

void FocusFirstControl(HWND dialog, const DialogState& state) {
  HWND target = IsControlOf(dialog, state.savedFocus) ? state.savedFocus : GetNextDlgTabItem(dialog, nullptr, FALSE);
  if (target) SetFocus(target);
}

// The dialog's default push button: the one set with DM_SETDEFID, else the first control that
// says it is one.
LRESULT DefaultId(HWND dialog, const DialogState& state) {
  if (state.defaultId) return MAKELONG(state.defaultId, DC_HASDEFID);
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return MAKELONG(GetDlgCtrlID(c), DC_HASDEFID);
  }
  return 0;
}

void EraseBackground(HWND dialog, HDC dc) {
  RECT r{};
  GetClientRect(dialog, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
}

LRESULT DefaultHandling(HWND dialog, DialogState* state, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      // Closing a dialog is its Cancel.
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDCANCEL));
      return 0;
    case WM_ERASEBKGND:
      EraseBackground(dialog, (HDC)wParam);
      return 1;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (IsControlOf(dialog, focus)) state->savedFocus = focus;
      }
      return DefWindowProcW(dialog, msg, wParam, lParam);
    case WM_SETFOCUS:
      FocusFirstControl(dialog, *state);
      return 0;
    case DM_GETDEFID:
      return DefaultId(dialog, *state);
    case DM_SETDEFID:
      state->defaultId = (int)wParam;
      return TRUE;
    case WM_NEXTDLGCTL: {
      HWND target = lParam ? (HWND)wParam : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_SETFONT:
      return 0;
    case WM_GETFONT:
      return (LRESULT)state->font;
    default:
      return DefWindowProcW(dialog, msg, wParam, lParam);
  }
}

}  // namespace
}  // namespace nvdlg

using namespace nvdlg;

LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  DialogState* state = DialogRegistry::Find(dialog);
  if (!state) return DefWindowProcW(dialog, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    DialogRegistry::Remove(dialog);
    return DefWindowProcW(dialog, msg, wParam, lParam);
  }
  if (DLGPROC proc = ProcedureOf(dialog, *state)) {
    INT_PTR handled = proc(dialog, msg, wParam, lParam);
    if (handled) {
      if (ResultIsDirect(msg)) return handled;
      return IsWindow(dialog) ? GetWindowLongW(dialog, DWL_MSGRESULT) : 0;
    }
    // The procedure may have destroyed the dialog.
    state = DialogRegistry::Find(dialog);
    if (!state) return 0;
  }
  return DefaultHandling(dialog, state, msg, wParam, lParam);
}
