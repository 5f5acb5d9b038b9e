// Dialogs made from templates built in memory: modal (DialogBoxIndirectParamW, with a message
// loop of its own) and modeless (CreateDialogIndirectParamW), the dialog procedure with
// WM_INITDIALOG and EndDialog, the default dialog behaviour (DefDlgProcW), keyboard navigation
// between a dialog's controls (IsDialogMessageW) and the calls that address a dialog's controls
// by their ids.
//
// Templates have the handheld's layout: a DLGTEMPLATE, then the menu, class and title (each an
// empty text, 0xFFFF and an ordinal, or a text of UTF-16 units with its terminator), with
// DS_SETFONT the point size and face name of the dialog font; then each control, beginning on a
// DWORD boundary of the template: a DLGITEMTEMPLATE, its class (0xFFFF with a predefined class
// ordinal, or a class name), its title (ordinal or text) and a WORD count of creation bytes
// (counting the WORD itself) followed by those bytes. The template must start on a DWORD
// boundary (NV_VERIFY). Positions and sizes are dialog units: a quarter of the dialog font's
// average character width and an eighth of its height.
//
// A dialog's class is the template's class, or the predefined dialog class "Dialog" (whose
// window procedure is DefDlgProcW). A class of one's own must reserve DLGWINDOWEXTRA window
// bytes and pass what it does not handle to DefDlgProcW. Controls are created by class name as
// children of the dialog; a control whose class is not registered makes the dialog fail.
//
// The DWL_ slots of the window bytes each hold a pointer-sized value whole (the handheld's
// slots were four bytes apart; here they are eight apart).
//
// While no user is at the screen (see user_at_screen.h) a modal dialog is answered from the
// device's script of answers (answer_script.h) once it has been shown and its queue is empty:
// a "dialog end N" line ends it with N, a "dialog press ID" line gives it the command of control
// ID; without a line it gets the command of its default button (DM_GETDEFID, else IDOK), and a
// dialog still open after that ends with IDCANCEL, so that a device without a user never waits
// for one. Each answer is recorded in run/msgbox.log:
//   dialog caption="..." press=1 by=default
//   dialog caption="..." end=2 by=script
#pragma once

#include "platform/base/types.h"
#include "platform/controls/controls.h"
#include "platform/dialog/choose_color.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// Templates are read with the handheld's packing: no padding inside these structures.
#pragma pack(push, 2)
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
} DLGTEMPLATE;
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)
typedef DLGTEMPLATE* LPDLGTEMPLATE;
typedef const DLGTEMPLATE* LPCDLGTEMPLATE;
typedef DLGITEMTEMPLATE* LPDLGITEMTEMPLATE;
typedef LPCDLGTEMPLATE LPCDLGTEMPLATEW;

// Messages of dialogs.
#ifndef WM_INITDIALOG
#define WM_INITDIALOG 0x0110
#endif
#ifndef WM_NEXTDLGCTL
#define WM_NEXTDLGCTL 0x0028
#endif
#ifndef WM_SETFONT
#define WM_SETFONT 0x0030
#endif
#ifndef WM_GETFONT
#define WM_GETFONT 0x0031
#endif
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

// Dialog styles.
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_3DLOOK 0x04L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L

// Window byte slots of a dialog.
#define DWL_MSGRESULT 0
#define DWL_DLGPROC 8
#define DWL_USER 16
#define DLGWINDOWEXTRA 24

// The predefined control classes' ordinals in a template: "BUTTON", "EDIT", "STATIC",
// "LISTBOX", "SCROLLBAR" and "COMBOBOX".
#define DLG_CLASS_BUTTON 0x0080
#define DLG_CLASS_EDIT 0x0081
#define DLG_CLASS_STATIC 0x0082
#define DLG_CLASS_LISTBOX 0x0083
#define DLG_CLASS_SCROLLBAR 0x0084
#define DLG_CLASS_COMBOBOX 0x0085

// Runs a modal dialog: the owner (its top-level window) is disabled while the dialog runs.
// Returns the EndDialog result; 0 when the owner is not a window; -1 when the dialog cannot be
// made (a bad template, a class that is not registered, a control that cannot be made). Ends
// also on WM_QUIT, which is posted again for the caller's loop, with the result 0.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam);
inline INT_PTR DialogBoxIndirectW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                  DLGPROC dialogProc) {
  return DialogBoxIndirectParamW(instance, dialogTemplate, owner, dialogProc, 0);
}
// Makes a modeless dialog: shown when its template has WS_VISIBLE; the caller's loop passes
// its messages through IsDialogMessageW. Null on failure.
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam);
inline HWND CreateDialogIndirectW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                  DLGPROC dialogProc) {
  return CreateDialogIndirectParamW(instance, dialogTemplate, owner, dialogProc, 0);
}
// Ends a modal dialog with the result once its procedure returns (the window is hidden at once
// and destroyed by the loop). FALSE for a window that is no dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Tab and Shift+Tab, the arrows within a group, Return (the focused push button, else the
// default button, else IDOK) and Escape (IDCANCEL) for the dialog's controls; every other
// message of the dialog or its controls is dispatched. TRUE when the message was taken.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);

HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// The control's text as a decimal number (blanks around it allowed, a minus sign only when
// signed); 0 with *translated FALSE when the text is no number or does not fit.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks the button checkId and unchecks every other button of firstId ... lastId.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
// Dialog units to pixels with the dialog's font.
BOOL MapDialogRect(HWND dialog, LPRECT rect);
// The next (or previous) visible, enabled control with WS_TABSTOP after control, wrapping
// around; with a null control the first (or last) one. Null when the dialog has none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The next (or previous) visible, enabled control of control's group (a group starts at a
// control with WS_GROUP), wrapping around within the group.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// The settings a class was registered with (the class name pointer is the caller's); the
// predefined dialog class "Dialog" is always there. Programs ask for it to give dialog classes
// of their own its DLGWINDOWEXTRA window bytes.
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW info);

#define GetClassInfo GetClassInfoW
#define DialogBoxIndirectParam DialogBoxIndirectParamW
#define DialogBoxIndirect DialogBoxIndirectW
#define CreateDialogIndirectParam CreateDialogIndirectParamW
#define CreateDialogIndirect CreateDialogIndirectW
#define DefDlgProc DefDlgProcW
#define IsDialogMessage IsDialogMessageW
#define SetDlgItemText SetDlgItemTextW
#define GetDlgItemText GetDlgItemTextW
#define SendDlgItemMessage SendDlgItemMessageW
