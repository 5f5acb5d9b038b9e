// The "SysTabControl32" class's styles, messages, item record and notifications, and the common
// controls' notification codes it shares, with the handheld's numbers.
#pragma once

#include "platform/base/types.h"
#include "platform/controls/notify_codes.h"
#include "platform/shell/shell_ui.h"

// Gives callers the names and records for driving a tab control by messages. A caller fills a
// TCITEMW, sends it with a TCM_ message or a TabCtrl_ macro, and learns of changes through the
// TCN_ codes.
#define WC_TABCONTROL u"SysTabControl32"


#define TCS_BOTTOM 0x0002
#define TCS_FOCUSNEVER 0x8000

#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_GETITEMW (TCM_FIRST + 60)
#define TCM_SETITEMW (TCM_FIRST + 61)
#define TCM_INSERTITEMW (TCM_FIRST + 62)
// The plain names stand for the wide versions, matching the LPWSTR text in the record.
#define TCM_GETITEM TCM_GETITEMW
#define TCM_SETITEM TCM_SETITEMW
#define TCM_INSERTITEM TCM_INSERTITEMW

#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_RTLREADING 0x0004
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010

#define TCIS_BUTTONPRESSED 0x0001
#define TCIS_HIGHLIGHTED 0x0002

// The TCIF_ bits in mask say which fields count, so a caller sets the mask along with the fields
// it fills.
typedef struct tagTCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMW, *LPTCITEMW;
typedef TCITEMW TCITEM;
typedef LPTCITEMW LPTCITEM;

#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICON 0x0002
#define TCHT_ONITEMLABEL 0x0004
// Holds two bits, 0x0006 together, so test it with & and not with ==.
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)

// The caller puts the point in pt, and the TCHT_ answer comes back in flags.
typedef struct tagTCHITTESTINFO {
  POINT pt;
  UINT flags;
} TCHITTESTINFO, *LPTCHITTESTINFO;

// Unsigned arithmetic wraps, so this is 4294966746, and later codes count downwards: TCN_SELCHANGE
// is one less.
#define TCN_FIRST (0U - 550U)
#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
#define TCN_SELCHANGING (TCN_FIRST - 2)

#define TabCtrl_GetCurSel(hwnd) (int)SendMessageW((hwnd), TCM_GETCURSEL, 0, 0)
#define TabCtrl_SetCurSel(hwnd, i) (int)SendMessageW((hwnd), TCM_SETCURSEL, (WPARAM)(i), 0)
#define TabCtrl_GetItemCount(hwnd) (int)SendMessageW((hwnd), TCM_GETITEMCOUNT, 0, 0)
// The casts accept any pointer without a compiler complaint, so pitem really has to point to a
// TCITEMW.
#define TabCtrl_InsertItem(hwnd, i, pitem) \
  (int)SendMessageW((hwnd), TCM_INSERTITEMW, (WPARAM)(int)(i), (LPARAM)(const TCITEMW*)(pitem))
#define TabCtrl_GetItemRect(hwnd, i, prc) \
  (BOOL)SendMessageW((hwnd), TCM_GETITEMRECT, (WPARAM)(int)(i), (LPARAM)(RECT*)(prc))
