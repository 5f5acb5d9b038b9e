// Scroll bars of a window (WS_VSCROLL, WS_HSCROLL): the range, page and position a program sets,
// the WM_VSCROLL / WM_HSCROLL requests a tap on the bar sends, and ScrollWindowEx, which moves a
// window's content (and, when asked, its children) so that the program repaints only what came
// into view. The numbers are the handheld's, since programs keep them in their code.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"
#include "platform/window/window.h"

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

// WM_VSCROLL / WM_HSCROLL requests (low word of wParam); the thumb's place is in the high word
// for SB_THUMBTRACK and SB_THUMBPOSITION.
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

// ScrollWindowEx flags.
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004

// Hit-test codes of a stylus-down on a window's scroll bar, told to the window as
// WM_NCLBUTTONDOWN (wParam the code, lParam the screen point); its default handling tracks the
// stylus on the bar until it is lifted.
#define WM_NCLBUTTONDOWN 0x00A1
#define HTHSCROLL 6
#define HTVSCROLL 7

// Sets what the mask names; the page is kept within the range and the position within
// min .. max - page + 1. A bar whose range needs no scrolling is hidden (the client area grows,
// WM_SIZE tells the window) unless SIF_DISABLENOSCROLL asks to keep it. Returns the position.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
// FALSE (ERROR_INVALID_PARAMETER) for a bad size or bar; the window keeps its values while its
// bar is hidden.
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);

// Moves the client area's pixels by dx, dy (within clip, or the whole client area); what comes
// into view is invalidated with SW_INVALIDATE (and erased with SW_ERASE) and reported in
// updateRect; with SW_SCROLLCHILDREN every child moves by the same amount. The update region is
// not filled (updateRect tells the same). Returns SIMPLEREGION, NULLREGION when nothing came
// into view, or RGN_ERROR for a window that does not exist.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip,
                   HRGN updateRegion, LPRECT updateRect, UINT flags);
