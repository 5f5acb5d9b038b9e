// The handheld shell's user interface for programs: the menu bar with its two soft keys, the
// input panel, full-screen windows and dialogs, the title bar's Done button, the activation and
// setting-change handling that keeps a window clear of the input panel, and tap-and-hold.
//
// The menu bar is a window of the program, drawn at the bottom of the screen; while it is shown
// its strip is not part of the work area (SPI_GETWORKAREA), and neither is the input panel's
// while the panel is up. A soft key is pressed by a tap or by VK_F1 (left) and VK_F2 (right):
// a key that carries a menu opens it above itself (the owner gets WM_INITMENUPOPUP and the chosen
// command as WM_COMMAND), any other key posts WM_COMMAND with its command (lParam: the bar) to
// the bar's owner. Of several menu bars of a program the one shown last is on top and takes the
// soft keys.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "platform/window/window.h"

// ---- the menu bar ----------------------------------------------------------------------------

// SHMENUBARINFO.dwFlags.
#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_HIDESIPBUTTON 0x0004
#define SHCMBF_COLORBK 0x0008
#define SHCMBF_HMENU 0x0010

typedef struct tagSHMENUBARINFO {
  DWORD cbSize;
  HWND hwndParent;
  DWORD dwFlags;
  UINT nToolBarId;
  HINSTANCE hInstRes;
  int nBmpId;
  int cBmpImages;
  HWND hwndMB;
  COLORREF clrBk;
} SHMENUBARINFO, *PSHMENUBARINFO;

// Makes the menu bar of hwndParent. With SHCMBF_HMENU, nToolBarId names a menu of hInstRes
// (RT_MENU): each of its top-level items becomes a soft key, left to right: a command item a key
// with that command, a popup a key (command 0) that opens the popup. SHCMBF_EMPTYBAR makes a
// bar without keys. SHCMBF_HIDESIPBUTTON leaves out the input-panel button between the keys;
// SHCMBF_HIDDEN makes the bar hidden. On success hwndMB receives the bar. FALSE with
// ERROR_INVALID_PARAMETER for a bad structure or parent, the resource calls' error when the menu
// is missing, and ERROR_NOT_SUPPORTED for a tool-bar resource (a bar not made from a menu).
BOOL SHCreateMenuBar(SHMENUBARINFO* pmbi);
// The menu bar of the window, or null.
HWND SHFindMenuBar(HWND hwnd);
#define CommandBar_Destroy(hwnd) DestroyWindow(hwnd)
// Redraws the menu bar, given as the bar or as the window it belongs to.
BOOL DrawMenuBar(HWND hwnd);

// Messages to the menu bar.
#define SHCMBM_SETSUBMENU (WM_USER + 400)  // wParam: key command, lParam: menu; the old menu
#define SHCMBM_GETSUBMENU (WM_USER + 401)  // wParam: 0, lParam: key command; its menu or null
#define SHCMBM_GETMENU (WM_USER + 402)     // the menu the bar was made from (null for others)

#define TB_HIDEBUTTON (WM_USER + 4)     // wParam: command, LOWORD(lParam): hide
#define TB_DELETEBUTTON (WM_USER + 22)  // wParam: index
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_GETBUTTONINFOW (WM_USER + 63)  // wParam: command (or index), lParam: TBBUTTONINFOW*
#define TB_SETBUTTONINFOW (WM_USER + 64)
#define TB_GETBUTTONINFO TB_GETBUTTONINFOW
#define TB_SETBUTTONINFO TB_SETBUTTONINFOW

#define TBIF_IMAGE 0x00000001
#define TBIF_TEXT 0x00000002
#define TBIF_STATE 0x00000004
#define TBIF_STYLE 0x00000008
#define TBIF_LPARAM 0x00000010
#define TBIF_COMMAND 0x00000020
#define TBIF_SIZE 0x00000040
#define TBIF_BYINDEX 0x80000000

#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_DROPDOWN 0x0008

typedef struct {
  UINT cbSize;
  DWORD dwMask;
  int idCommand;
  int iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  DWORD_PTR lParam;  // a key's menu (for the key that opens one)
  LPWSTR pszText;
  int cchText;
} TBBUTTONINFOW, *LPTBBUTTONINFOW;
typedef TBBUTTONINFOW TBBUTTONINFO;

// ---- full-screen windows, dialogs and the Done button -----------------------------------------

// SHFullScreen states. There is no task bar on this device; its states are accepted and change
// nothing. The input-panel button is the one of the window's menu bar.
#define SHFS_SHOWTASKBAR 0x0001
#define SHFS_HIDETASKBAR 0x0002
#define SHFS_SHOWSIPBUTTON 0x0004
#define SHFS_HIDESIPBUTTON 0x0008
#define SHFS_SHOWSTARTICON 0x0010
#define SHFS_HIDESTARTICON 0x0020
BOOL SHFullScreen(HWND hwndRequester, DWORD dwState);

// SHINITDLGINFO.
#define SHIDIM_FLAGS 0x0001
#define SHIDIF_DONEBUTTON 0x0001
#define SHIDIF_SIZEDLG 0x0002
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004
#define SHIDIF_SIPDOWN 0x0008
#define SHIDIF_FULLSCREENNOMENUBAR 0x0010
#define SHIDIF_EMPTYMENU 0x0020
typedef struct tagSHINITDLGINFO {
  DWORD dwMask;
  HWND hDlg;
  DWORD dwFlags;
} SHINITDLGINFO, *PSHINITDLGINFO;
// Sizes the dialog to the work area (SHIDIF_SIZEDLG: above the input panel too;
// SHIDIF_SIZEDLGFULLSCREEN: the work area as if the panel were down; with
// SHIDIF_FULLSCREENNOMENUBAR the screen below its top as well), puts the input panel down
// (SHIDIF_SIPDOWN), shows the Done button (SHIDIF_DONEBUTTON) and makes an empty menu bar
// (SHIDIF_EMPTYMENU).
BOOL SHInitDialog(PSHINITDLGINFO pshidi);

#define SHDB_SHOW 0x0001
#define SHDB_HIDE 0x0002
#define SHDB_SHOWCANCEL 0x0004
// The Done (OK) button of the window's title bar: this device has no title bar, so the state is
// kept for the window (nvshell::DoneButtonState) and pressing it is not possible here.
BOOL SHDoneButton(HWND hwndRequester, DWORD dwState);

// ---- activation, setting changes and the input panel ------------------------------------------

#ifndef WM_SETTINGCHANGE
#define WM_SETTINGCHANGE 0x001A
#endif
#ifndef SPI_SETSIPINFO
#define SPI_SETSIPINFO 224
#endif


// The activation record of SHHandleWMActivate and SHHandleWMSettingChange (12 bytes on the
// handheld; its size field may give that size or this structure's).
typedef struct {
  DWORD cbSize;
  HWND hwndLastFocus;
  UINT fSipUp : 1;
  UINT fSipOnDeactivation : 1;
  UINT fActive : 1;
  UINT fReserved : 29;
} SHACTIVATEINFO, *PSHACTIVATEINFO;

#define SHA_INPUTDIALOG 0x00000001
// WM_ACTIVATE: on deactivation remembers whether the input panel was up (and the focus), on
// activation puts the panel back as it was for this window.
BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai,
                        DWORD dwFlags);
// WM_SETTINGCHANGE with SPI_SETSIPINFO: a top-level window resizes to end at the work area's
// bottom (above the input panel while it is up, above the menu bar otherwise).
BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai);

// The input panel: a window of class "SipWndClass" above the menu bar, shown and hidden with
// SipShowIM, SHSipPreference or ShowWindow; while it is shown the work area ends above it. The
// program's windows hear of each change by WM_SETTINGCHANGE with SPI_SETSIPINFO.
#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001
BOOL SipShowIM(DWORD dwFlag);
typedef enum { SIP_UP = 0, SIP_DOWN, SIP_FORCEDOWN, SIP_UNCHANGED, SIP_INPUTDIALOG } SIPSTATE;
BOOL SHSipPreference(HWND hwnd, SIPSTATE st);

// ---- tap-and-hold ---------------------------------------------------------------------------

#define SHRG_RETURNCMD 0x00000001
#define SHRG_NOTIFYPARENT 0x00000002
#define SHRG_LONGDELAY 0x00000008
#define SHRG_NOANIMATION 0x00000010
#define GN_CONTEXTMENU 1000

typedef struct tagSHRGI {
  DWORD cbSize;
  HWND hwndClient;
  POINT ptDown;  // client coordinates of hwndClient
  DWORD dwFlags;
} SHRGINFO, *PSHRGINFO;

typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;

typedef struct tagNMRGINFO {
  NMHDR hdr;
  POINT ptAction;  // screen coordinates
  DWORD dwItemSpec;
} NMRGINFO, *PNMRGINFO;

// Called at the stylus-down: waits, dispatching nothing, while the stylus stays down within a
// few pixels of the point. Held long enough, it is a tap-and-hold: GN_CONTEXTMENU is returned
// with SHRG_RETURNCMD; otherwise WM_NOTIFY (code GN_CONTEXTMENU, an NMRGINFO) goes to the
// window (SHRG_NOTIFYPARENT: to its parent) and GN_CONTEXTMENU is returned. A release or a
// larger move first returns 0, and the stylus message stays in the queue for the window.
DWORD SHRecognizeGesture(SHRGINFO* shrg);

namespace nvshell {
// The Done-button state SHDoneButton or SHInitDialog last gave the window (SHDB_SHOW,
// SHDB_HIDE, SHDB_SHOWCANCEL), 0 when never set.
DWORD DoneButtonState(HWND hwnd);
}  // namespace nvshell
