// The device screen: its size, colour depth and resolution, from the device settings
// (HKEY_LOCAL_MACHINE "Platform": ScreenWidth, ScreenHeight, DpiX, DpiY). Each program draws on
// a screen of its own, a 32-bit framebuffer of that size (there is no display by default;
// nvdevice screenshot saves it). Drawing on it is done with platform/draw/gdi.h.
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

// The device context of the screen, or of a window: its 0, 0 is the window's top-left corner on
// the screen and it draws only where the window (inside its parents) lies. Its capabilities are
// the device settings at the time of the call. Every GetDC is matched by one ReleaseDC.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
int GetDeviceCaps(HDC hdc, int index);
int GetSystemMetrics(int index);
