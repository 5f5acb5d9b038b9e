// Addressing a dialog's controls by their ids: finding them, their texts and numbers, the
// button messages, and dialog units in pixels.
#include <cstdlib>
#include <string>

#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_state.h"

#ifndef ERROR_CONTROL_ID_NOT_FOUND
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif

namespace {

// "  -42 " as a number: blanks around it, a sign only when signed, nothing else; false when
// there is no number or it does not fit into 32 bits.
bool ParseInt(const std::u16string& text, bool isSigned, UINT* value) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == u' ') ++i;
  while (n > i && text[n - 1] == u' ') --n;
  bool negative = false;
  // Without isSigned the minus stays in place and fails the digit check below, so "-42" is refused
  // rather than wrapped to a large value.
  if (i < n && text[i] == u'-' && isSigned) {
    negative = true;
    ++i;
  }
  // Refuses an empty text, one of blanks only and a lone "-".
  if (i == n) return false;
  unsigned long long v = 0;
  for (; i < n; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    v = v * 10 + (unsigned)(text[i] - u'0');
    // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
    // cannot overflow its 64 bits, however many digits follow.
    if (v > 0xFFFFFFFFull) return false;
  }
  // The negative range reaches one further: "-2147483648" passes, "2147483648" does not.
  if (isSigned && (negative ? v > 0x80000000ull : v > 0x7FFFFFFFull)) return false;
  *value = negative ? (UINT)(-(long long)v) : (UINT)v;
  return true;
}

}  // namespace

// Looks at the dialog's direct children only, not at their children; when ids repeat, the first in
// window order wins. The callers below rely on the last error set here.
HWND GetDlgItem(HWND dialog, int id) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(c) == id) return c;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SetWindowTextW(control, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) {
    // Leaves the caller an empty text instead of whatever the buffer held.
    if (buffer && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  return (UINT)GetWindowTextW(control, buffer, maxCount);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits read either way: 0xFFFFFFFF becomes "-1" when signed, "4294967295" when not.
  std::string digits = isSigned ? std::to_string((int)value) : std::to_string(value);
  std::u16string text(digits.begin(), digits.end());
  return SetDlgItemTextW(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Set first so that each early return reports failure; the 0 returned then could also be a real
  // value.
  if (translated) *translated = FALSE;
  char16_t buffer[64] = {};
  HWND control = GetDlgItem(dialog, id);
  if (!control) return 0;
  // A text longer than any number is no number.
  if (GetWindowTextLengthW(control) >= 63) return 0;
  GetWindowTextW(control, buffer, 64);
  UINT value = 0;
  if (!ParseInt(buffer, isSigned != FALSE, &value)) return 0;
  if (translated) *translated = TRUE;
  return value;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessageW(control, msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return FALSE;
  SendMessageW(control, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return (UINT)SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0);
}

// Goes by id alone, both ends included. A checkId outside the range unchecks all of them and still
// returns TRUE.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  bool any = false;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    int id = GetDlgCtrlID(c);
    if (id < firstId || id > lastId) continue;
    SendMessageW(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    any = true;
  }
  if (!any) SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return any ? TRUE : FALSE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  nvdlg::DialogState* state = nvdlg::DialogRegistry::Find(dialog);
  // The builder registers the state once CreateWindowExW has returned, so this works in
  // WM_INITDIALOG but fails during the dialog's WM_CREATE.
  if (!state || !rect) {
    SetLastError(state ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Edges are converted, not width and height, as the builder does for controls, so equal units
  // land on equal pixels.
  rect->left = nvdlg::DialogUnitsToX(*state, rect->left);
  rect->right = nvdlg::DialogUnitsToX(*state, rect->right);
  rect->top = nvdlg::DialogUnitsToY(*state, rect->top);
  rect->bottom = nvdlg::DialogUnitsToY(*state, rect->bottom);
  return TRUE;
}
