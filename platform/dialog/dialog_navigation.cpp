// Moving between a dialog's controls with the keys: the tab order (the controls in the order
// they were made, those with WS_TABSTOP), groups for the arrows, and Return and Escape as the
// default button and Cancel.
#include <vector>

#include "platform/dialog/dialog.h"

namespace {

std::vector<HWND> Controls(HWND dialog) {
  std::vector<HWND> controls;
  for (HWND c = GetWindow(dialog, GW_CHILD); c && controls.size() < 65536; c = GetWindow(c, GW_HWNDNEXT)) {
    controls.push_back(c);
  }
  return controls;
}

DWORD StyleOf(HWND control) { return (DWORD)GetWindowLongW(control, GWL_STYLE); }

// The control's own state, not its dialog's: a dialog still hidden (in WM_INITDIALOG) has
// controls that can take the focus.
bool Reachable(HWND control) {
  DWORD style = StyleOf(control);
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

int IndexOf(const std::vector<HWND>& controls, HWND control) {
  for (size_t i = 0; i < controls.size(); ++i) {
    if (controls[i] == control) return (int)i;
  }
  return -1;
}

// The first reachable control, from index start on (start itself included when asked), stepping
// by step and wrapping, whose style passes; null when none does.
HWND Search(const std::vector<HWND>& controls, int start, int step, bool includeStart, bool (*passes)(HWND)) {
  int n = (int)controls.size();
  for (int k = includeStart ? 0 : 1; k <= n; ++k) {
    HWND c = controls[(size_t)(((start + k * step) % n + n) % n)];
    if (Reachable(c) && passes(c)) return c;
  }
  return nullptr;
}

bool HasTabStop(HWND c) { return (StyleOf(c) & WS_TABSTOP) != 0; }
bool Any(HWND) { return true; }

UINT DialogCode(HWND control, MSG* msg) {
  return (UINT)SendMessageW(control, WM_GETDLGCODE, msg ? msg->wParam : 0, (LPARAM)msg);
}

// The focus moved by the keys: an edit box shows its whole text selected.
void FocusControl(HWND control) {
  if (!control) return;
  SetFocus(control);
  if (DialogCode(control, nullptr) & DLGC_HASSETSEL) SendMessageW(control, 0x00B1 /* EM_SETSEL */, 0, -1);
}

void SendCommand(HWND dialog, int id) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

// Return: the focused push button, else the dialog's default button, else IDOK.
int ReturnCommand(HWND dialog, HWND focus) {
  if (focus && focus != dialog && (DialogCode(focus, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
    return GetDlgCtrlID(focus);
  }
  LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  return HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
}

// A navigation key of the dialog: true when it was used.
bool NavigationKey(HWND dialog, MSG* msg) {
  HWND focus = GetFocus();
  UINT code = DialogCode(msg->hwnd, msg);
  if (code & DLGC_WANTMESSAGE) return false;
  switch (msg->wParam) {
    case VK_TAB:
      if (code & DLGC_WANTTAB) return false;
      FocusControl(GetNextDlgTabItem(dialog, focus == dialog ? nullptr : focus, GetKeyState(VK_SHIFT) < 0));
      return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if ((code & DLGC_WANTARROWS) || !focus || focus == dialog) return false;
      bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
      HWND next = GetNextDlgGroupItem(dialog, focus, back);
      if (!next || next == focus) return true;
      FocusControl(next);
      // Moving within radio buttons selects the one moved to.
      if (DialogCode(next, nullptr) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
      return true;
    }
    case VK_RETURN:
      SendCommand(dialog, ReturnCommand(dialog, focus));
      return true;
    case VK_ESCAPE:
      SendCommand(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> controls = Controls(dialog);
  if (controls.empty()) return nullptr;
  int step = previous ? -1 : 1;
  int at = control ? IndexOf(controls, control) : -1;
  if (at < 0) return Search(controls, previous ? (int)controls.size() - 1 : 0, step, true, &HasTabStop);
  return Search(controls, at, step, false, &HasTabStop);
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> controls = Controls(dialog);
  int at = IndexOf(controls, control);
  if (at < 0) return control;
  // The group: from the nearest control with WS_GROUP at or before this one up to the next.
  int first = at;
  while (first > 0 && !(StyleOf(controls[(size_t)first]) & WS_GROUP)) --first;
  int last = at + 1;
  while (last < (int)controls.size() && !(StyleOf(controls[(size_t)last]) & WS_GROUP)) ++last;
  std::vector<HWND> group(controls.begin() + first, controls.begin() + last);
  HWND next = Search(group, at - first, previous ? -1 : 1, false, &Any);
  return next ? next : control;
}

BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!dialog || !msg || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN && NavigationKey(dialog, msg)) return TRUE;
  if (msg->message == WM_CHAR) {
    // The characters of the keys used above are not typed into the control.
    UINT code = DialogCode(msg->hwnd, msg);
    if (msg->wParam == '\t' && !(code & (DLGC_WANTTAB | DLGC_WANTMESSAGE))) return TRUE;
    if ((msg->wParam == '\r' || msg->wParam == 0x1B) && !(code & DLGC_WANTMESSAGE)) return TRUE;
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}
