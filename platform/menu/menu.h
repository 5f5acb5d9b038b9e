// Menus as data: menu bars and popup menus with their items (texts, command ids, check marks,
// enabled states, sub-menus), built, changed and read back with the handheld's calls. Showing
// a menu (TrackPopupMenu, the menu bar) belongs to the controls; they read the same data.
//
// A menu handle stays valid until DestroyMenu, which also destroys the menu's sub-menus. Menus
// may be used from any thread of the program. A menu can never hold itself, directly or through
// its sub-menus (such an insertion fails with ERROR_INVALID_PARAMETER).
#pragma once

#include "platform/base/types.h"

// Item flags of AppendMenuW, InsertMenuW, ModifyMenuW and the state calls.
#define MF_INSERT 0x00000000
#define MF_CHANGE 0x00000080
#define MF_APPEND 0x00000100
#define MF_DELETE 0x00000200
#define MF_REMOVE 0x00001000
#define MF_BYCOMMAND 0x00000000
#define MF_BYPOSITION 0x00000400
#define MF_SEPARATOR 0x00000800
#define MF_ENABLED 0x00000000
#define MF_GRAYED 0x00000001
#define MF_DISABLED 0x00000002
#define MF_UNCHECKED 0x00000000
#define MF_CHECKED 0x00000008
#define MF_USECHECKBITMAPS 0x00000200
#define MF_STRING 0x00000000
#define MF_BITMAP 0x00000004
#define MF_OWNERDRAW 0x00000100
#define MF_POPUP 0x00000010
#define MF_MENUBARBREAK 0x00000020
#define MF_MENUBREAK 0x00000040
#define MF_UNHILITE 0x00000000
#define MF_HILITE 0x00000080
#define MF_DEFAULT 0x00001000
#define MF_RIGHTJUSTIFY 0x00004000

#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_RADIOCHECK 0x00000200
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTORDER 0x00002000
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY

#define MFS_GRAYED 0x00000003
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_UNHILITE MF_UNHILITE
#define MFS_DEFAULT MF_DEFAULT

// MENUITEMINFOW.fMask.
#define MIIM_STATE 0x00000001
#define MIIM_ID 0x00000002
#define MIIM_SUBMENU 0x00000004
#define MIIM_CHECKMARKS 0x00000008
#define MIIM_TYPE 0x00000010
#define MIIM_DATA 0x00000020

typedef struct tagMENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
} MENUITEMINFOW, *LPMENUITEMINFOW;
typedef const MENUITEMINFOW* LPCMENUITEMINFOW;
typedef MENUITEMINFOW MENUITEMINFO;
typedef LPMENUITEMINFOW LPMENUITEMINFO;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and, recursively, the sub-menus its items open.
BOOL DestroyMenu(HMENU hMenu);

// uIDNewItem is the command id, or the sub-menu's handle with MF_POPUP. lpNewItem is the text
// (MF_STRING), ignored for MF_SEPARATOR, or a value kept for the owner (MF_BITMAP,
// MF_OWNERDRAW: returned as dwItemData / dwTypeData).
BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
// Inserts before the item at uPosition (MF_BYPOSITION; 0xFFFFFFFF or a position past the end
// appends) or before the item with that command id (MF_BYCOMMAND, searched in sub-menus too).
BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                 LPCWSTR lpNewItem);
// Replaces the item; a sub-menu the item opened before is destroyed unless the item keeps it.
BOOL ModifyMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                 LPCWSTR lpNewItem);
// RemoveMenu keeps the sub-menu an item opened (its handle stays valid); DeleteMenu destroys it.
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);

// Return the previous state (MF_CHECKED / MF_UNCHECKED; MF_GRAYED and MF_DISABLED bits), or
// 0xFFFFFFFF when the item does not exist.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
// Checks one item of the range [first, last] with a radio mark and clears the others' marks.
BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags);

// The handheld had no GetMenuItemCount; the suite counts items with its own helper. The layer's
// count, for its own tests: -1 (ERROR_INVALID_MENU_HANDLE) for a handle that is not a menu.
namespace nvmenu {
int ItemCount(HMENU hMenu);
}
// 0xFFFFFFFF for an item that opens a sub-menu or a position past the end.
UINT GetMenuItemID(HMENU hMenu, int nPos);
HMENU GetSubMenu(HMENU hMenu, int nPos);
// Copies at most cchMax - 1 characters and terminates; returns the number copied. With a null
// buffer returns the text's length. 0 when the item does not exist.
int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);
// The item's flags (MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP, ...); for an
// item that opens a sub-menu the high byte holds the sub-menu's item count. 0xFFFFFFFF when the
// item does not exist.
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
// Fills the members that fMask names. With MIIM_TYPE for a text item, dwTypeData receives the
// text (cch: buffer size in, text length out); with dwTypeData null only cch is set.
BOOL GetMenuItemInfoW(HMENU hMenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii);

// A menu from a resource library's menu item (RT_MENU): a menu bar whose items are the top-level
// items, popups made with CreatePopupMenu. lpMenuName must be a number (MAKEINTRESOURCE). Null
// with the resource calls' last error when the library lacks it.
HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);

// Messages of a popup menu's tracking, sent to the owner window (the handheld's numbers).
// WM_INITMENUPOPUP: wParam the menu about to open, low word of lParam the item's position in
// its parent (0 for the top menu); it may fill an empty menu, which then shows what it got.
#ifndef WM_INITMENUPOPUP
#define WM_INITMENUPOPUP 0x0117
#endif
#ifndef WM_ENTERMENULOOP
#define WM_ENTERMENULOOP 0x0211
#endif
#ifndef WM_EXITMENULOOP
#define WM_EXITMENULOOP 0x0212
#endif

#ifndef ERROR_POPUP_ALREADY_ACTIVE
#define ERROR_POPUP_ALREADY_ACTIVE 1446L
#endif

// TrackPopupMenuEx flags.
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_HORIZONTAL 0x0000L
#define TPM_VERTICAL 0x0040L
#define TPM_RETURNCMD 0x0100L

typedef struct tagTPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

// Shows the popup menu at the screen point (x, y), aligned by the flags and kept on the screen,
// and tracks it until an item is chosen or the menu is cancelled (a tap outside it, Escape, a
// quit message, the owner window going away). The owner gets WM_ENTERMENULOOP, then
// WM_INITMENUPOPUP for the menu and for each sub-menu as it opens, and WM_EXITMENULOOP at the
// end. With TPM_RETURNCMD the chosen command is returned (0 when cancelled) and nothing is
// posted; otherwise the choice is posted to the owner as WM_COMMAND (wParam the command, lParam
// 0) and the result is TRUE. Greyed items and separators cannot be chosen; an item that opens a
// sub-menu opens it beside itself. FALSE (0) with the last error for a bad menu or window
// (ERROR_INVALID_MENU_HANDLE, ERROR_INVALID_WINDOW_HANDLE) and when this thread tracks a menu
// already (ERROR_POPUP_ALREADY_ACTIVE). The menu stays the caller's.
BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm);
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                    const RECT* prcRect);

// The suite calls these by their generic names.
#define LoadMenu LoadMenuW
#define AppendMenu AppendMenuW
#define InsertMenu InsertMenuW
#define ModifyMenu ModifyMenuW
#define GetMenuString GetMenuStringW
#define GetMenuItemInfo GetMenuItemInfoW
