// The device screen: its size, colour depth and resolution, from the device settings
// (HKEY_LOCAL_MACHINE "Platform": ScreenWidth, ScreenHeight, DpiX, DpiY, and Orientation in
// degrees, where 90 and 270 turn the screen to landscape). Each program draws on
// a screen of its own, a 32-bit framebuffer of that size (there is no display by default;
// nvdevice screenshot saves it). Drawing on it is done with platform/draw/gdi.h.
// Declared here, with the drawing that every caller of these also does; the calls that need
// windows (GetDC, ReleaseDC, GetSystemMetrics, SystemParametersInfoW and the cursor) are the
// windows area's (platform/window), a floor above, and nothing on this floor calls them.
#pragma once

#include "platform/base/types.h"

// GetDeviceCaps indexes.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// GetSystemMetrics indexes.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_DEBUG 22
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXICONSPACING 38
#define SM_CYICONSPACING 39
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50

// SystemParametersInfoW actions and flags.
#define SPI_SETWORKAREA 47
#define SPI_GETWORKAREA 48
#define SPI_GETPLATFORMTYPE 257
#define SPIF_UPDATEINIFILE 0x0001
#define SPIF_SENDCHANGE 0x0002

// Standard cursors of LoadCursorW (with a null instance).
#define IDC_ARROW ((LPCWSTR)(uintptr_t)32512)
#define IDC_WAIT ((LPCWSTR)(uintptr_t)32514)

// The device context of the screen, or of a window: its 0, 0 is the window's top-left corner on
// the screen and it draws only where the window (inside its parents) lies. Its capabilities are
// the device settings at the time of the call. Every GetDC is matched by one ReleaseDC.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
int GetDeviceCaps(HDC hdc, int index);
// Sizes of the screen and of the parts of windows, scaled for the screen's resolution.
int GetSystemMetrics(int index);
// SPI_GETWORKAREA: the screen less the strips the shell reserves (the menu bar at the bottom,
// the input panel while it is shown, a bar at the top), a RECT in param. SPI_GETPLATFORMTYPE:
// the platform's name, "PocketPC" unless the device setting "PlatformType" says otherwise,
// into a WCHAR buffer of uiParam bytes at param.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID param, UINT winIni);

// The cursor is kept as state of the program (the host window shows it); only the standard
// cursors exist. SetCursor returns the previous one.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The cursor's position in screen coordinates, program state as well: a touch screen shows no
// cursor, but a program that moves a pointer with the keys keeps its place here.
BOOL SetCursorPos(int x, int y);
BOOL GetCursorPos(LPPOINT point);
