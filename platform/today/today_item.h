// The home screen's side of its items: the record the host hands an item library, the messages
// between the host and an item's window, and the item library's two entry points by ordinal.
// The home-screen host (nvtoday) and the item libraries both include it; the numbers are the
// handheld's, since item libraries are built against them.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "platform/window/window.h"

// What an item is to the host.
typedef enum _TODAYLISTITEMTYPE {
  tlitOwnerInfo = 0,
  tlitAppointments,
  tlitMail,
  tlitTasks,
  tlitCustom,
  tlitNil
} TODAYLISTITEMTYPE;

#define MAX_ITEMNAME 32

// The host's record of one item, passed to the item's entry point. The item reads fEnabled and
// hinstDLL and writes cyp (its height in pixels) when the host asks for it.
typedef struct _TODAYLISTITEM {
  WCHAR szName[MAX_ITEMNAME];
  TODAYLISTITEMTYPE tlit;
  DWORD dwOrder;
  DWORD cyp;
  BOOL fEnabled;
  BOOL fOptions;
  DWORD grfFlags;
  WCHAR szDLLPath[MAX_PATH];
  HINSTANCE hinstDLL;
  HWND hwndCustom;
  BOOL fSizeOnDraw;
  BYTE* prgbCachedData;
  DWORD cbCachedData;
} TODAYLISTITEM;

// Host to item (sent to the item's window).
#define WM_TODAYCUSTOM_CLEARCACHE (WM_USER + 242)         // wParam: the item's record
#define WM_TODAYCUSTOM_QUERYREFRESHCACHE (WM_USER + 243)  // wParam: the record; TRUE: cyp is new or
                                                          // the item must be painted again
#define WM_TODAYCUSTOM_RECEIVEDSELECTION (WM_USER + 244)  // wParam: the key that brought it;
                                                          // TRUE: the item takes the selection
#define WM_TODAYCUSTOM_LOSTSELECTION (WM_USER + 245)
#define WM_TODAYCUSTOM_USERNAVIGATION (WM_USER + 246)  // wParam: the key; TRUE: the item used it
#define WM_TODAYCUSTOM_ACTION (WM_USER + 247)          // wParam: the key (Enter)

// Item to host (sent to the item's parent, the host's window).
#define TODAYM_GETCOLOR (WM_USER + 100)       // wParam: a TODAYCOLOR_ index; returns a COLORREF
#define TODAYM_DRAWWATERMARK (WM_USER + 101)  // lParam: TODAYDRAWWATERMARKINFO*
#define TODAYM_TOOKSELECTION (WM_USER + 102)  // wParam: the item's window, which took the selection

#define TODAYCOLOR_TEXT 0x10000004
#define TODAYCOLOR_HIGHLIGHT 0x10000022
#define TODAYCOLOR_HIGHLIGHTEDTEXT 0x10000023

// Paint the home screen's background for this rectangle of this window into this DC.
typedef struct {
  HDC hdc;
  RECT rc;
  HWND hwnd;
} TODAYDRAWWATERMARKINFO;

// The item library's entry points, by ordinal.
#define TODAY_ORDINAL_INITIALIZE 240
#define TODAY_ORDINAL_OPTIONSDLGPROC 241
typedef HWND (*PFNCUSTOMINITIALIZE)(TODAYLISTITEM* item, HWND parent);
typedef BOOL (*PFNCUSTOMOPTIONSDLGPROC)(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
